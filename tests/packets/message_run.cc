/*
 * Puts one message held in memory through the binary or ASCII message writer and hands back the
 * bytes of the resulting packet file. The setters change the shared run, so own addresses, links
 * and text have to be in place before a link is served. Serving starts the same scratch file
 * afresh, points the run at it and at the link, calls the writer, then closes the stream and reads
 * the file.
 */
#include "tests/packets/message_run.h"

#include <cstring>
#include <fcntl.h>
#include <stdexcept>

#include "gateway/packets/message_writers.h"
#include "gateway/packets/packet_file.h"
#include "gateway/packets/routing.h"

namespace testing_support {

using glomby::Link;

MessageRun::MessageRun() {
  run.body_buffer.reset(new char[glomby::kBodySize]());
  run.message.body = run.body_buffer.get();
  set_own(2, 240, 5);
  glomby::Area area;
  area.name = "comp.a";
  area.kind = glomby::packets;
  run.config.areas.push_back(area);
  // Taken after push_back, so that it points at the stored area and not at the local one.
  run.current_area = &run.config.areas.front();
  glomby::Message& m = run.message;
  strcpy(m.area_tag, "comp.a");
  strcpy(m.from_text, "Jane Roe");
  strcpy(m.to_text, "All");
  strcpy(m.subject, "Hi");
  strcpy(m.date_text, "01 Aug 94  12:34:56");
}

void MessageRun::set_own(uint16_t zone, uint16_t net, uint16_t node,
                         std::optional<std::string> domain) {
  run.config.own_addresses.clear();
  add_own(zone, net, node, std::move(domain));
}

void MessageRun::add_own(uint16_t zone, uint16_t net, uint16_t node,
                         std::optional<std::string> domain) {
  Link own;
  own.zone = zone;
  own.net = net;
  own.node = node;
  own.domain = std::move(domain);
  run.config.own_addresses.push_back(own);
}

Link& MessageRun::add_link(uint16_t zone, uint16_t net, uint16_t node, uint16_t point,
                           glomby::PacketKind kind, std::optional<std::string> domain) {
  Link link;
  link.zone = zone;
  link.net = net;
  link.node = node;
  link.point = point;
  link.packet_kind = kind;
  link.domain = std::move(domain);
  run.config.link_table.push_back(link);
  Link& stored = run.config.link_table.back();
  // The area refers to the stored entry, so what a test changes through the returned reference
  // shows in the next message written.
  area().links.push_back(glomby::LinkRef{&stored});
  return stored;
}

void MessageRun::set_text(const std::string& text) {
  // One byte is kept for the terminating zero, so the longest text is kBodySize - 1 bytes.
  if (text.size() >= glomby::kBodySize) throw std::runtime_error("text too long");
  memcpy(run.message.body, text.data(), text.size());
  run.message.body[text.size()] = '\0';
  run.message.body_length = static_cast<uint32_t>(text.size());
}

std::string MessageRun::serve(Link& link, bool ascii) {
  const std::string path = scratch_.path("packet");
  write_file(path, ascii ? std::string(1, '\0') : std::string(2, '\0'));
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  glomby::packet_state(run).stream = std::make_unique<platform::Stream>(fd, false);
  if (!glomby::packet_state(run).stream->seek_end()) throw std::runtime_error("cannot seek " + path);
  glomby::packet_state(run).path = path;
  // An ASCII packet overrides the link's own kind, so one link can serve for both writers.
  glomby::packet_state(run).kind = ascii ? glomby::type_3_ascii : link.packet_kind;
  run.current_link = &link;
  glomby::Message& m = run.message;
  const glomby::Address saved_orig = m.orig, saved_dest = m.dest;
  m.dest = {link.zone, link.net, link.node, link.point};
  // The link's point and domain stay out of the target; only zone, net and node are handed to the
  // choice.
  Link target;
  target.zone = link.zone;
  target.net = link.net;
  target.node = link.node;
  const Link& own = glomby::choose_own_address(target, run.config.own_addresses);
  m.orig = {own.zone, own.net, own.node, own.point};
  glomby::TextScan scan;
  if (ascii)
    glomby::write_ascii_message(run, link);
  else
    glomby::write_packed_message(run, area(), scan);
  m.orig = saved_orig;
  m.dest = saved_dest;
  // Closed before the file is read back, with a failure thrown instead of returning incomplete
  // bytes.
  if (!glomby::packet_state(run).stream->close()) throw std::runtime_error("cannot close " + path);
  glomby::packet_state(run).stream.reset();
  return read_file(path);
}

std::string MessageRun::write_packed(Link& link) { return serve(link, false); }
std::string MessageRun::write_ascii(Link& link) { return serve(link, true); }

std::string word(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The 19-character date in a width of 20 gets one zero; a text that fills the width, such as
// "fidonet8" in 8, gets none.
std::string field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, '\0');
  return out;
}

}  // namespace testing_support

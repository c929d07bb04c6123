// The current packet. Mailers on Linux honour busy flags, not flock, so the
// node's ".bsy" flag is taken before the packet is opened and held until it
// is closed: a held flag reads as access denied, and the retry loops of the
// design apply to it unchanged. The stream is opened "ab" without
// O_APPEND, because the writers write over the end marker.
//
// An open packet always stands at its end, which is its end marker: every
// write path ends with one, and nobody else writes while we hold both the
// lock and the flag. So a call for the open packet costs no system call.
#include "gateway/packets/packet_file.h"

#include <strings.h>

#include "gateway/packets/packet_headers.h"
#include "gateway/packets/packet_repair.h"
#include "gateway/packets/packet_trace.h"
#include "gateway/packets/routing.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "gateway/run/sync_point.h"
#include "platform/busy_flag.h"
#include "platform/clock.h"

namespace glomby {

namespace {

using platform::OpenCause;

void drop_flag(PacketState& p) {
  if (p.flag_path.empty()) return;
  platform::drop_busy_flag(p.flag_path);
  p.flag_path.clear();
}

// Writes out and closes the open packet, then lets the mailer have it.
void close_packet(Run& run) {
  PacketState& p = run.packets;
  if (!p.stream) return;
  if (!p.stream->flush()) packet_write_failed(run);
  const bool closed = p.stream->close();
  p.stream.reset();
  drop_flag(p);
  if (!closed) stop_run(run, "Can't write " + p.path);
  p.path.clear();
}

// One open attempt: the node's busy flag (kept once it is taken), then the
// packet itself.
std::unique_ptr<platform::Stream> attempt_open(Run& run, const std::string& path, const char* mode,
                                               OpenCause* cause) {
  PacketState& p = run.packets;
  if (p.flag_path.empty()) {
    std::string flag = platform::busy_flag_path(path);
    *cause = platform::take_busy_flag(flag);
    if (*cause == OpenCause::too_many_open_files) stop_run(run, "Too many open files!");
    if (*cause != OpenCause::ok) return nullptr;
    p.flag_path = std::move(flag);
  }
  return share_open(run, path, mode, cause);
}

// Opens an existing packet for appending, or creates it; a packet held by
// another program is never created anew (that would truncate it). Returns
// whether it was created. Ends the run when neither works.
bool open_or_create_packet(Run& run, const std::string& path) {
  PacketState& p = run.packets;
  const uint16_t retries = run.config.settings.shareretries;
  OpenCause cause = OpenCause::ok;

  run.retry_count = 0;
  for (;;) {
    p.stream = attempt_open(run, path, "ab", &cause);
    if (p.stream) break;
    ++run.retry_count;
    if (run.retry_count >= retries || cause == OpenCause::file_not_found) break;
    squish_close(run);  // no waiting while holding what the holder may wait for
    platform::wait_one_second();
  }
  bool created = false;
  if (!p.stream && cause != OpenCause::access_denied) {
    run.retry_count = 0;
    for (;;) {
      p.stream = attempt_open(run, path, "wb", &cause);
      if (p.stream) break;
      ++run.retry_count;
      if (run.retry_count >= retries) break;
      squish_close(run);
      platform::wait_one_second();
    }
    created = p.stream != nullptr;
  }
  if (!p.stream) {
    drop_flag(p);
    log_line(run, "Unable to open/create %s=%u", path.c_str(), static_cast<unsigned>(cause));
    stop_run(run, "Ick!");
  }
  p.path = path;
  note_output_file(run, path);
  if (created) log_line(run, "Creating packet %s", path.c_str());
  return created;
}

// A link without password takes the password of the first entry of
// link_table with its address and domain (which may be the link itself).
void complete_password(Run& run, Link& link) {
  if (link.password) return;
  for (const Link& entry : run.config.link_table) {
    if (entry.zone != link.zone || entry.net != link.net || entry.node != link.node ||
        entry.point != link.point)
      continue;
    if (entry.domain.has_value() != link.domain.has_value()) continue;
    if (entry.domain && strncasecmp(entry.domain->c_str(), link.domain->c_str(), 8) != 0) continue;
    link.password = entry.password;
    return;
  }
}

}  // namespace

void open_packet(Run& run, Link& link) {
  PacketState& p = run.packets;
  const Config& config = run.config;
  if (link.zone == 0) link.zone = 1;
  if (!config.settings.outbound) stop_run(run, "No outbound directory");

  build_packet_path(*config.settings.outbound, link, config.own_addresses.front().zone, p.wanted);
  const bool fresh = !p.stream || strcasecmp(p.wanted.path.c_str(), p.path.c_str()) != 0;
  if (fresh) {
    close_packet(run);  // under its own kind, should its flush fail
    p.kind = link.packet_kind;
    make_packet_directories(p.wanted);
    const bool created = open_or_create_packet(run, p.wanted.path);
    // Parsed in full at most once per run; what we write ourselves is whole.
    if (p.checked.insert(p.path).second && !created) check_packet(run);
  }

  p.kind = link.packet_kind;  // kinds sharing a file share its end marker
  const Link& own = choose_own_address(link, config.own_addresses);
  show_link(link);
  if (run.current_area && (run.current_area->mode & kModeHeaderTrace))
    log_header_trace(run, link, own);
  if (!fresh) return;

  uint64_t size = 0;
  if (!p.stream->size(&size)) stop_run(run, "Can't write " + p.path);
  if (size == 0) {
    complete_password(run, link);
    write_packet_header(run, own, link);
    note_output_written(run.sync);
    if (p.stream->failed()) packet_write_failed(run);
    size = p.stream->tell();
  }
  const size_t marker = end_marker_size(p.kind);
  p.message_start = size >= marker ? size - marker : size;
}

void packet_begin_message(Run& run) {
  PacketState& p = run.packets;
  if (!p.stream->back_over_tail(end_marker_size(p.kind))) packet_write_failed(run);
  p.message_start = p.stream->tell();
}

[[noreturn]] void packet_write_failed(Run& run) {
  cut_back_packet(run);
  stop_run(run, "Can't write " + run.packets.path);
}

void packet_flush(Run& run) {
  PacketState& p = run.packets;
  if (p.stream && !p.stream->flush()) packet_write_failed(run);
}

void packet_close(Run& run) { close_packet(run); }

void packet_close_quietly(Run& run) {
  PacketState& p = run.packets;
  if (p.stream) {
    p.stream->close();
    p.stream.reset();
  }
  drop_flag(p);
  p.path.clear();
}

}  // namespace glomby

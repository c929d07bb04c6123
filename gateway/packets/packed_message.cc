// Packed messages of the binary kinds. A text longer than breaklen goes out
// as several packed messages with the same header, cut by byte count alone.
//
// The stream stands on the packet's end marker. Each piece ends with its own
// zero byte and the next piece follows at once; the two bytes of the end
// marker are written once, after the last piece. That gives the bytes of
// writing every piece over a fresh end marker, without a seek (and so a
// flush) per piece.
//
// The loop ends only after a piece shorter than breaklen, so a text of an
// exact multiple of breaklen is followed by one message with an empty piece.
#include <cstring>

#include "gateway/packets/message_writers.h"
#include "gateway/packets/packed_header.h"
#include "gateway/packets/packet_file.h"
#include "gateway/packets/packet_text.h"
#include "gateway/packets/routing.h"
#include "gateway/packets/seen_by.h"
#include "gateway/run/run.h"

namespace glomby {

namespace {

// Packed-message strings are limited to 36 and 72 bytes with their zero.
constexpr size_t kNameMost = 35;
constexpr size_t kSubjectMost = 71;

constexpr char kPathKludge[] = "\x01PATH";
constexpr size_t kPathKludgeLength = sizeof kPathKludge - 1;

// The first PATH kludge at or after `from`, or `length` when there is none.
uint32_t find_path_kludge(const char* text, uint32_t length, uint32_t from) {
  const void* at = memmem(text + from, length - from, kPathKludge, kPathKludgeLength);
  return at ? static_cast<uint32_t>(static_cast<const char*>(at) - text) : length;
}

}  // namespace

void write_packed_message(Run& run, Area& area) {
  platform::Stream& out = *run.packets.stream;
  const Message& m = run.message;
  const Link& served = *run.current_link;
  const bool netmail = strcmp(m.area_tag, "*NETMAIL*") == 0;
  const char* text = m.body;
  const uint32_t length = m.body_length;
  // 0 would never end the loop; the configuration reader already turns it
  // into the largest length, this only keeps the writer safe on its own.
  const uint32_t breaklen = run.config.settings.breaklen ? run.config.settings.breaklen : 0xFFFF;

  uint8_t header[kPackedHeader23Size];
  const size_t header_size = build_packed_header(m, served, header);
  const Link& own = choose_own_address(served, run.config.own_addresses);

  packet_begin_message(run);
  uint32_t offset = 0;
  uint32_t path_at = netmail ? length : find_path_kludge(text, length, 0);
  for (;;) {
    const uint32_t piece = length - offset < breaklen ? length - offset : breaklen;
    const uint32_t end = offset + piece;
    out.write(header, header_size);
    put_cut_string(out, m.to_text, kNameMost);
    put_cut_string(out, m.from_text, kNameMost);
    put_cut_string(out, m.subject, kSubjectMost);
    if (netmail) {
      out.write(text + offset, piece);
    } else {
      put_text(out, "AREA:");
      put_text(out, m.area_tag);
      out.put('\r');
      if (path_at < offset) path_at = find_path_kludge(text, length, offset);
      if (path_at < length && path_at <= end) {
        // SEEN-BY goes in front of the PATH kludge the text brought along.
        out.write(text + offset, path_at - offset);
        write_seen_by(run, area);
        out.write(text + path_at, end - path_at);
      } else if (path_at < length) {
        // The kludge lies in a later piece, which carries the SEEN-BY lines.
        out.write(text + offset, piece);
      } else {
        out.write(text + offset, piece);
        if (end > 0 && text[end - 1] != '\r') out.put('\r');
        write_seen_by(run, area);
      }
      put_path_line(out, own.net, own.node);
    }
    out.put('\0');
    if (piece != breaklen) break;
    offset = end;
  }
  static const char kEndMarker[2] = {0, 0};
  out.write(kEndMarker, sizeof kEndMarker);
  if (out.failed()) packet_write_failed(run);
  note_output_written(run.sync);
}

}  // namespace glomby

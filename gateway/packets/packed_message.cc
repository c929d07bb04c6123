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

#include "gateway/news/fido_charset.h"
#include "gateway/news/utf8_text.h"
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
// A text holds few 0x01 bytes, so looking for them with memchr and comparing
// the rest in place is much cheaper than a general substring search.
uint32_t find_path_kludge(const char* text, uint32_t length, uint32_t from) {
  const char* end = text + length;
  for (const char* at = text + from; at < end;) {
    const void* found = memchr(at, kPathKludge[0], static_cast<size_t>(end - at));
    if (!found) break;
    const char* mark = static_cast<const char*>(found);
    if (static_cast<size_t>(end - mark) >= kPathKludgeLength &&
        memcmp(mark, kPathKludge, kPathKludgeLength) == 0) {
      return static_cast<uint32_t>(mark - text);
    }
    at = mark + 1;
  }
  return length;
}

// How much of `text` a string of at most `most` bytes takes: in UTF-8 the
// cut goes before a character it would split.
size_t cut_most(const char* text, size_t most, bool multibyte) {
  return multibyte ? utf8_cut(text, strlen(text), most) : most;
}

}  // namespace

void write_packed_message(Run& run, Area& area) {
  platform::Stream& out = *packet_state(run).stream;
  const Message& m = run.message;
  const Link& served = *run.current_link;
  const bool netmail = strcmp(m.area_tag, "*NETMAIL*") == 0;
  const char* text = m.body;
  const uint32_t length = m.body_length;
  const bool multibyte = run.config.settings.charset && run.config.settings.charset->multibyte;
  // 0 would never end the loop; the configuration reader already turns it
  // into the largest length, this only keeps the writer safe on its own.
  const uint32_t breaklen = run.config.settings.breaklen ? run.config.settings.breaklen : 0xFFFF;

  uint8_t header[kPackedHeader23Size];
  const size_t header_size = build_packed_header(m, served, header);
  const Link& own = choose_own_address(served, run.config.own_addresses);

  packet_begin_message(run);
  TextGather start(out);  // a piece's header and AREA line, then its end
  uint32_t offset = 0;
  uint32_t path_at = netmail ? length : find_path_kludge(text, length, 0);
  for (;;) {
    const uint32_t piece = length - offset < breaklen ? length - offset : breaklen;
    const uint32_t end = offset + piece;
    // Header, strings and AREA line go out in one write.
    start.add(reinterpret_cast<const char*>(header), header_size);
    start.add_cut_string(m.to_text, cut_most(m.to_text, kNameMost, multibyte));
    start.add_cut_string(m.from_text, cut_most(m.from_text, kNameMost, multibyte));
    start.add_cut_string(m.subject, cut_most(m.subject, kSubjectMost, multibyte));
    if (netmail) {
      start.flush();
      out.write(text + offset, piece);
    } else {
      start.add("AREA:", 5);
      start.add_text(m.area_tag);
      start.add('\r');
      start.flush();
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
      start.add_path_line(own.net, own.node);
    }
    start.add('\0');
    if (piece != breaklen) {
      start.add('\0');  // the end marker
      start.add('\0');
      start.flush();
      break;
    }
    start.flush();
    offset = end;
  }
  if (out.failed()) packet_write_failed(run);
  note_output_written(run.sync);
}

}  // namespace glomby

// Packed messages of the binary kinds. A part goes out as one packed
// message; only a text that would not fit the 64 KiB of a packed message's
// body with its AREA, SEEN-BY and PATH lines (and the lines MSGID and ORIGIN
// add) is cut into pieces, each at a line end, none of them empty. Every
// piece is a message of its own with the same header and, when MSGID is on,
// a serial number of its own.
//
// The stream stands on the packet's end marker. Each piece ends with its own
// zero byte and the next piece follows at once; the two bytes of the end
// marker are written once, after the last piece. That gives the bytes of
// writing every piece over a fresh end marker, without a seek (and so a
// flush) per piece.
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
#include "platform/crc32.h"
#include "platform/decimal.h"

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

constexpr uint32_t kPackedBodyMost = 64 * 1024;  // the body with its zero byte

// The most the SEEN-BY lines of `area` can take: one entry for each link and
// the own address.
uint32_t seen_by_most(const Area& area) {
  return static_cast<uint32_t>(seen_by_room(area.links.size() + 1));
}

// How much of the text one packed message can carry.
uint32_t piece_room(const Message& m, const Area& area, bool netmail) {
  uint32_t fixed = 1 + m.kludges_length + 1 + m.origin_length;  // zero, CR before the origin
  if (!netmail)
    fixed += 5 + static_cast<uint32_t>(strlen(m.area_tag)) + 1 + seen_by_most(area) +
             sizeof "\x01PATH: 65535/65535\r";
  return fixed < kPackedBodyMost ? kPackedBodyMost - fixed : 1;
}

// Where the piece from `offset` ends: the whole rest when it fits `room`,
// else after the last line end that fits (or at the room, for a line longer
// than that).
uint32_t piece_end(const char* text, uint32_t length, uint32_t offset, uint32_t room) {
  if (length - offset <= room) return length;
  const uint32_t most = offset + room;
  const void* cr = memrchr(text + offset, '\r', most - offset);
  return cr ? static_cast<uint32_t>(static_cast<const char*>(cr) - text) + 1 : most;
}

}  // namespace

void write_packed_message(Run& run, Area& area, TextScan& scan) {
  platform::Stream& out = *packet_state(run).stream;
  const Message& m = run.message;
  const Link& served = *run.current_link;
  const bool netmail = strcmp(m.area_tag, "*NETMAIL*") == 0;
  const char* text = m.body;
  const uint32_t length = m.body_length;
  const bool multibyte = run.config.settings.charset && run.config.settings.charset->multibyte;
  const uint32_t room = piece_room(m, area, netmail);

  uint8_t header[kPackedHeader23Size];
  const size_t header_size = build_packed_header(m, served, header);
  const Link& own = choose_own_address(served, run.config.own_addresses);

  char kludges[kKludgesSize];
  memcpy(kludges, m.kludges, m.kludges_length);

  packet_begin_message(run);
  uint32_t offset = 0;
  if (scan.first_path == TextScan::kNotYet) scan.first_path = find_path_kludge(text, length, 0);
  uint32_t path_at = netmail ? length : scan.first_path;
  for (uint32_t piece_number = 0;; ++piece_number) {
    const uint32_t end = piece_end(text, length, offset, room);
    if (piece_number > 0 && m.msgid_serial_at != 0) {
      char suffix[8] = {'.'};
      const size_t n = 1 + platform::put_decimal(suffix + 1, piece_number);
      platform::put_hex8(kludges + m.msgid_serial_at, platform::crc32(suffix, n, m.msgid_hash));
    }
    out.write(header, header_size);
    put_cut_string(out, m.to_text, cut_most(m.to_text, kNameMost, multibyte));
    put_cut_string(out, m.from_text, cut_most(m.from_text, kNameMost, multibyte));
    put_cut_string(out, m.subject, cut_most(m.subject, kSubjectMost, multibyte));
    if (netmail) {
      out.write(kludges, m.kludges_length);
      out.write(text + offset, end - offset);
    } else {
      out.write("AREA:", 5);
      put_text(out, m.area_tag);
      out.put('\r');
      out.write(kludges, m.kludges_length);
      // The Origin lines end the text, on a line of their own.
      auto end_text = [&](uint32_t at) {
        if (m.origin_length == 0) return;
        if (at > 0 && text[at - 1] != '\r') out.put('\r');
        out.write(m.origin_lines, m.origin_length);
      };
      if (path_at < offset) path_at = find_path_kludge(text, length, offset);
      if (path_at < length && path_at <= end) {
        // SEEN-BY goes in front of the PATH kludge the text brought along.
        out.write(text + offset, path_at - offset);
        end_text(path_at);
        write_seen_by(run, area);
        out.write(text + path_at, end - path_at);
      } else if (path_at < length) {
        // The kludge lies in a later piece, which carries the SEEN-BY lines.
        out.write(text + offset, end - offset);
        end_text(end);
      } else {
        out.write(text + offset, end - offset);
        if (m.origin_length != 0)
          end_text(end);
        else if (end > 0 && text[end - 1] != '\r')
          out.put('\r');
        write_seen_by(run, area);
      }
      put_path_line(out, own.net, own.node);
    }
    out.put('\0');
    offset = end;
    if (offset >= length) break;
  }
  out.write("\0\0", 2);  // the end marker
  if (out.failed()) packet_write_failed(run);
  note_output_written(run.sync);
}

}  // namespace glomby

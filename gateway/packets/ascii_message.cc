// Messages of ASCII packets. The kludge lines of the text move into the
// message header without their 0x01 byte (MSGID and REPLY values on lines
// of their own) and are passed over in place when the text is written.
//
// The stream stands on the packet's one-byte end marker; the message ends
// with its zero byte and a new end marker.
//
// A text whose last line lacks its carriage return is taken as if the text
// ended it: a kludge line there still gets its own header line, and a text
// line is written as it stands.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gateway/news/date_check.h"
#include "gateway/packets/message_writers.h"
#include "gateway/packets/packet_file.h"
#include "gateway/packets/packet_text.h"
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"

namespace glomby {

namespace {

const char* own_domain(const Link& own) { return own.domain ? own.domain->c_str() : ""; }

// The position of the carriage return that ends the line at `from`, or the
// text's end when the line has none.
const char* line_end(const char* from, const char* end) {
  const void* cr = memchr(from, '\r', static_cast<size_t>(end - from));
  return cr ? static_cast<const char*>(cr) : end;
}

bool is_kludge_named(const char* line, const char* end, const char* name) {
  return static_cast<size_t>(end - line) >= 7 && memcmp(line, name, 7) == 0;
}

// The values of the kludge lines `name` (0x01 and six characters), one
// after the other, then a carriage return. The eight bytes 0x01 "MSGID: "
// are passed over whatever the eighth is; a line shorter than that gives
// an empty value rather than reaching into the next line.
void put_kludge_values(platform::Stream& out, const char* text, const char* end,
                       const char* name) {
  for (const char* line = text; line < end;) {
    const char* stop = line_end(line, end);
    if (is_kludge_named(line, stop, name)) {
      const char* value = stop - line > 8 ? line + 8 : stop;
      out.write(value, static_cast<size_t>(stop - value));
    }
    line = stop + 1;
  }
  out.put('\r');
}

void put_other_kludges(platform::Stream& out, const char* text, const char* end) {
  for (const char* line = text; line < end;) {
    const char* stop = line_end(line, end);
    if (*line == '\x01' && !is_kludge_named(line, stop, "\x01MSGID:") &&
        !is_kludge_named(line, stop, "\x01REPLY:")) {
      out.write(line + 1, static_cast<size_t>(stop - line - 1));
      out.put('\r');
    }
    line = stop + 1;
  }
}

// The text without its kludges: a 0x01 anywhere drops the rest of its line.
void put_text_without_kludges(platform::Stream& out, const char* text, const char* end) {
  for (const char* at = text; at < end;) {
    const void* kludge = memchr(at, '\x01', static_cast<size_t>(end - at));
    const char* stop = kludge ? static_cast<const char*>(kludge) : end;
    out.write(at, static_cast<size_t>(stop - at));
    if (stop == end) break;
    at = line_end(stop, end) + 1;
  }
}

// Two characters of the date text at `at` (0-based), as "%2.2s" takes them.
void put_two(platform::Stream& out, const char* date, size_t at) {
  size_t length = strnlen(date, 20);
  if (at >= length) return;
  out.write(date + at, length - at < 2 ? length - at : 2);
}

unsigned month_number(const char* date) {
  if (strnlen(date, 20) >= 6) {
    for (unsigned i = 0; i < 12; ++i) {
      if (memcmp(date + 3, kMonthNames[i], 3) == 0) return i + 1;
    }
  }
  return 13;
}

// 'DD Mon YY  HH:MM:SS' becomes YYYYMMDDHHMMSS; a two-digit year below 80
// is read as 20xx.
void put_date_line(platform::Stream& out, const char* date) {
  const bool two_digits = strnlen(date, 20) >= 9 && date[7] >= '0' && date[7] <= '9' &&
                          date[8] >= '0' && date[8] <= '9';
  const bool next_century = two_digits && (date[7] - '0') * 10 + (date[8] - '0') < 80;
  put_text(out, next_century ? "20" : "19");
  put_two(out, date, 7);
  char month[4];
  snprintf(month, sizeof month, "%02u", month_number(date));
  put_text(out, month);
  put_two(out, date, 0);
  put_two(out, date, 11);
  put_two(out, date, 14);
  put_two(out, date, 17);
  out.put('\r');
}

}  // namespace

void write_ascii_message(Run& run, Link& link) {
  platform::Stream& out = *run.packets.stream;
  const Message& m = run.message;
  const char* text = m.body;
  const char* end = m.body + m.body_length;

  Link origin;  // orig without domain
  origin.zone = m.orig.zone;
  origin.net = m.orig.net;
  origin.node = m.orig.node;
  const Link& own_for_orig = choose_own_address(origin, run.config.own_addresses);
  const Link& own_for_link = choose_own_address(link, run.config.own_addresses);

  packet_begin_message(run);
  put_text(out, m.from_text);
  out.put('@');
  put_text(out, own_domain(own_for_orig));
  out.put('#');
  put_address(out, m.orig.zone, m.orig.net, m.orig.node, m.orig.point);
  out.put('\r');

  if (strcasecmp(m.to_text, "sysop") != 0) {
    put_text(out, m.to_text);
    out.put('@');
  }
  put_text(out, own_domain(own_for_link));
  out.put('#');
  put_address(out, m.dest.zone, m.dest.net, m.dest.node, m.dest.point);
  out.put('\r');

  put_text(out, m.subject);
  out.put('\r');
  put_date_line(out, m.date_text);
  if (strcmp(m.area_tag, "*NETMAIL*") != 0) put_text(out, m.area_tag);
  out.put('\r');

  put_kludge_values(out, text, end, "\x01MSGID:");
  put_kludge_values(out, text, end, "\x01REPLY:");
  put_other_kludges(out, text, end);
  out.put('\r');
  put_text_without_kludges(out, text, end);

  static const char kEnd[2] = {0, 0};  // the message's zero and the end marker
  out.write(kEnd, sizeof kEnd);
  if (out.failed()) packet_write_failed(run);
  note_output_written(run.sync);
}

}  // namespace glomby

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
#include <cstring>
#include <strings.h>

#include "gateway/packets/message_writers.h"
#include "gateway/packets/packet_file.h"
#include "gateway/packets/packet_text.h"
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
#include "platform/clock.h"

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

// The 0x01 bytes of a text as the writers meet them: each looked for from
// the end of the line of the one before, with the end of its own line. The
// four passes over the text (MSGID, REPLY, other kludges, the text itself)
// meet the same ones, so they are found once; a text with more than kMost
// of them is scanned again by each pass instead.
struct KludgeMarks {
  static constexpr size_t kMost = 64;
  const char* mark[kMost];
  const char* stop[kMost];
  size_t count = 0;
  bool complete = false;  // every 0x01 byte the passes meet is listed
};

void find_marks(const char* text, const char* end, KludgeMarks& marks) {
  marks.count = 0;
  marks.complete = false;
  for (const char* at = text; at < end;) {
    const void* found = memchr(at, '\x01', static_cast<size_t>(end - at));
    if (!found) break;
    if (marks.count == KludgeMarks::kMost) return;
    const char* mark = static_cast<const char*>(found);
    const char* stop = line_end(mark, end);
    marks.mark[marks.count] = mark;
    marks.stop[marks.count] = stop;
    ++marks.count;
    at = stop + 1;
  }
  marks.complete = true;
}

// Calls `visit(mark, stop)` for each 0x01 byte as described above, in order.
template <typename Visit>
void for_each_mark(const KludgeMarks& marks, const char* text, const char* end, Visit visit) {
  if (marks.complete) {
    for (size_t i = 0; i < marks.count; ++i) visit(marks.mark[i], marks.stop[i]);
    return;
  }
  for (const char* at = text; at < end;) {
    const void* found = memchr(at, '\x01', static_cast<size_t>(end - at));
    if (!found) return;
    const char* mark = static_cast<const char*>(found);
    const char* stop = line_end(mark, end);
    visit(mark, stop);
    at = stop + 1;
  }
}

// Calls `take(line, stop)` for each line that starts with 0x01, in order.
template <typename Take>
void for_each_kludge_line(const KludgeMarks& marks, const char* text, const char* end,
                          Take take) {
  for_each_mark(marks, text, end, [&](const char* mark, const char* stop) {
    if (mark == text || mark[-1] == '\r') take(mark, stop);
  });
}

// The values of the kludge lines `name` (0x01 and six characters), one
// after the other. The eight bytes 0x01 "MSGID: " are passed over whatever
// the eighth is; a line shorter than that gives an empty value rather than
// reaching into the next line.
void put_kludge_values(platform::Stream& out, const KludgeMarks& marks, const char* text,
                       const char* end, const char* name) {
  for_each_kludge_line(marks, text, end, [&](const char* line, const char* stop) {
    if (is_kludge_named(line, stop, name)) {
      const char* value = stop - line > 8 ? line + 8 : stop;
      out.write(value, static_cast<size_t>(stop - value));
    }
  });
}

void put_other_kludges(platform::Stream& out, const KludgeMarks& marks, const char* text,
                       const char* end) {
  for_each_kludge_line(marks, text, end, [&](const char* line, const char* stop) {
    if (!is_kludge_named(line, stop, "\x01MSGID:") && !is_kludge_named(line, stop, "\x01REPLY:")) {
      out.write(line + 1, static_cast<size_t>(stop - line - 1));
      out.put('\r');
    }
  });
}

// The text without its kludges: a 0x01 anywhere drops the rest of its line.
void put_text_without_kludges(platform::Stream& out, const KludgeMarks& marks, const char* text,
                              const char* end) {
  const char* at = text;
  for_each_mark(marks, text, end, [&](const char* mark, const char* stop) {
    out.write(at, static_cast<size_t>(mark - at));
    at = stop + 1;
  });
  if (at < end) out.write(at, static_cast<size_t>(end - at));
}

// "name@domain#zone:net/node.point" and its carriage return; a null name
// leaves out the name and its '@'.
void put_address_line(platform::Stream& out, const char* name, const char* domain,
                      const Address& address) {
  if (name) {
    put_text(out, name);
    out.put('@');
  }
  put_text(out, domain);
  out.put('#');
  put_address(out, address.zone, address.net, address.node, address.point);
  out.put('\r');
}

// Two characters of the date text at `at` (0-based), as "%2.2s" takes them;
// `length` is the text's length.
void put_two(platform::Stream& out, const char* date, size_t length, size_t at) {
  if (at >= length) return;
  out.write(date + at, length - at < 2 ? length - at : 2);
}

unsigned month_number(const char* date, size_t length) {
  if (length >= 6) {
    for (unsigned i = 0; i < 12; ++i) {
      if (memcmp(date + 3, platform::kMonthNames[i], 3) == 0) return i + 1;
    }
  }
  return 13;
}

// 'DD Mon YY  HH:MM:SS' becomes YYYYMMDDHHMMSS; a two-digit year below 80
// is read as 20xx.
void put_date_line(platform::Stream& out, const char* date) {
  const size_t length = strnlen(date, 20);
  const bool two_digits = length >= 9 && date[7] >= '0' && date[7] <= '9' &&
                          date[8] >= '0' && date[8] <= '9';
  const bool next_century = two_digits && (date[7] - '0') * 10 + (date[8] - '0') < 80;
  out.write(next_century ? "20" : "19", 2);
  put_two(out, date, length, 7);
  const unsigned month = month_number(date, length);  // 1 to 13: always two digits
  out.put(static_cast<char>('0' + month / 10));
  out.put(static_cast<char>('0' + month % 10));
  put_two(out, date, length, 0);
  put_two(out, date, length, 11);
  put_two(out, date, length, 14);
  put_two(out, date, length, 17);
  out.put('\r');
}

}  // namespace

void write_ascii_message(Run& run, Link& link) {
  platform::Stream& out = *packet_state(run).stream;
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
  put_address_line(out, m.from_text, own_domain(own_for_orig), m.orig);
  put_address_line(out, strcasecmp(m.to_text, "sysop") != 0 ? m.to_text : nullptr,
                   own_domain(own_for_link), m.dest);

  put_text(out, m.subject);
  out.put('\r');
  put_date_line(out, m.date_text);
  if (strcmp(m.area_tag, "*NETMAIL*") != 0) put_text(out, m.area_tag);
  out.put('\r');

  // The MSGID and REPLY lines of our own come before those of the text.
  const char* own = m.kludges;
  const char* own_end = m.kludges + m.kludges_length;
  KludgeMarks own_marks;
  find_marks(own, own_end, own_marks);
  KludgeMarks marks;
  find_marks(text, end, marks);
  for (const char* name : {"\x01MSGID:", "\x01REPLY:"}) {
    put_kludge_values(out, own_marks, own, own_end, name);
    put_kludge_values(out, marks, text, end, name);
    out.put('\r');
  }
  put_other_kludges(out, marks, text, end);
  out.put('\r');
  put_text_without_kludges(out, marks, text, end);
  if (m.origin_length != 0) {
    if (end > text && end[-1] != '\r') out.put('\r');
    out.write(m.origin_lines, m.origin_length);
  }

  static const char kEnd[2] = {0, 0};  // the message's zero and the end marker
  out.write(kEnd, sizeof kEnd);
  if (out.failed()) packet_write_failed(run);
  note_output_written(run.sync);
}

}  // namespace glomby

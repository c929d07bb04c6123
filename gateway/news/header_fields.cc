// Every value is cut to its field. A line without a colon has an empty
// value: the keyword matched as a prefix, but nothing follows it.
#include "gateway/news/header_fields.h"

#include <cstring>

#include "gateway/news/date_check.h"
#include "gateway/news/message.h"

namespace glomby {

// Fills the Message's text fields from header lines, each as a NUL-terminated string that replaces
// what the field held. The take_ functions locate the value, as a rule behind the first colon,
// drop blanks and cut it to the field; they can run in any order. take_newsgroups leaves
// group_index at the last entry, where dispatch starts counting down. copy_cut needs a width of at
// least 1, because one byte is kept for the NUL.
void copy_cut(char* field, size_t width, const char* text) {
  size_t n = strnlen(text, width - 1);
  memcpy(field, text, n);
  field[n] = '\0';
}

namespace {

const char* value_after_colon(const char* line) {
  const char* colon = strchr(line, ':');
  return colon ? colon + 1 : line + strlen(line);
}

const char* skip_one_blank(const char* text) { return *text == ' ' ? text + 1 : text; }

// The sender or recipient text: between the parentheses when `use_parens`
// says so, otherwise the value after the colon; one leading blank skipped.
void take_person(const char* line, bool use_parens, const char* open, const char* close,
                 char* text_field, char* name_field) {
  const char* start = use_parens ? open + 1 : value_after_colon(line);
  const char* end = use_parens ? close : start + strlen(start);
  if (start < end && *start == ' ') ++start;
  size_t n = static_cast<size_t>(end - start);
  // The limits repeat the sizes in Message, 128 bytes for the text and 36 for the name, since only
  // pointers arrive here. The name gets the first 35 bytes of the text already cut.
  if (n > 127) n = 127;
  memcpy(text_field, start, n);
  text_field[n] = '\0';
  copy_cut(name_field, 36, text_field);
}

// Reads the leading decimal digits of [from, to), 0 without digits, taken
// modulo 256 as the date fields are.
unsigned date_number(const char* from, const char* to) {
  unsigned value = 0;
  // Keeping 16 bits does not alter the result, as 65536 is a multiple of 256: "2024" gives 232
  // either way.
  for (const char* p = from; p < to && *p >= '0' && *p <= '9'; ++p)
    value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFF;
  return value % 256;
}

// Gives `to` instead of nullptr when `c` is missing, so a caller can use the result as the end of
// a range at once.
const char* find_in(const char* from, const char* to, char c) {
  const void* at = memchr(from, c, static_cast<size_t>(to - from));
  return at ? static_cast<const char*>(at) : to;
}

}  // namespace

void take_message_id(Message& m, const char* line) {
  // Trimming matters beyond looks: part_hash takes the CRC of exactly these bytes, and a reply's
  // REPLY line matches only if take_references yields the same bytes for the same ID.
  const char* start = value_after_colon(line);
  while (*start == ' ' || *start == '\t') ++start;
  const char* end = start + strlen(start);
  while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
  size_t n = static_cast<size_t>(end - start);
  if (n > sizeof m.message_id - 1) n = sizeof m.message_id - 1;
  memcpy(m.message_id, start, n);
  m.message_id[n] = '\0';
}

void take_references(Message& m, const char* line) {
  const char* value = value_after_colon(line);
  const char* end = value + strlen(value);
  while (end > value && (end[-1] == ' ' || end[-1] == '\t')) --end;
  // Walks back to the start of the last word, then to the last "<" inside it: "<a@x> <b@y><c@z>"
  // gives "<b@y><c@z>" and then "<c@z>". An empty value leaves the reference empty, and
  // make_kludges then writes no REPLY line.
  const char* start = end;
  while (start > value && start[-1] != ' ' && start[-1] != '\t') --start;
  // "<a> <b>" is the usual form; "<a><b>" without blanks happens too.
  const char* open = static_cast<const char*>(memrchr(start, '<', static_cast<size_t>(end - start)));
  if (open) start = open;
  size_t n = static_cast<size_t>(end - start);
  if (n > sizeof m.reference - 1) n = sizeof m.reference - 1;
  memcpy(m.reference, start, n);
  m.reference[n] = '\0';
}

const char* group_name(const char* entry) {
  // An entry that ends in a blank gives an empty name, which take_newsgroups counts as naming
  // nothing.
  const char* blank = strrchr(entry, ' ');
  return blank ? blank + 1 : entry;
}

void take_newsgroups(Message& m, const char* line) {
  const char* value = value_after_colon(line);
  m.group_index = 0;
  m.groups[0][0] = '\0';
  bool full = false;
  for (;;) {
    const char* comma = strchr(value, ',');
    const char* end = comma ? comma : value + strlen(value);
    size_t n = static_cast<size_t>(end - value);
    if (!full) {
      char* entry = m.groups[m.group_index];
      size_t cut = n < kGroupSize - 1 ? n : kGroupSize - 1;
      memcpy(entry, value, cut);
      entry[cut] = '\0';
    }
    if (!comma) break;
    // An empty piece does not advance the index, so the next piece overwrites it: "a,,b" gives the
    // entries "a" and "b" with group_index 1.
    if (n > 0 && !full) {
      // An article naming more groups than the entries hold keeps the first.
      if (m.group_index + 1 < static_cast<int>(kGroupCount))
        ++m.group_index;
      else
        full = true;
    }
    value = comma + 1;
  }
  // A line that names nothing (empty, only commas, only blanks) sends the
  // article to BAD_MAIL rather than losing it.
  bool names_something = false;
  for (int i = 0; i <= m.group_index; ++i)
    if (*group_name(m.groups[i]) != '\0') names_something = true;
  if (!names_something) {
    m.group_index = 0;
    copy_cut(m.groups[0], kGroupSize, "BAD_MAIL");
  }
}

void take_subject(Message& m, const char* line) {
  // Keeps 72 bytes and a NUL, the subject size of an FTS-0001 message, although the array is
  // larger.
  copy_cut(m.subject, 73, skip_one_blank(value_after_colon(line)));
}

void take_from(Message& m, const char* line) {
  const char* open = strchr(line, '(');
  const char* close = strchr(line, ')');
  // At least two characters must stand between the parentheses; with "()" or "(x)" the whole value
  // after the colon is taken instead.
  bool parens = open && close && close - open > 2;
  take_person(line, parens, open, close, m.from_text, m.from_name);
}

void take_to(Message& m, const char* line) {
  const char* open = strchr(line, '(');
  const char* close = strchr(line, ')');
  bool parens = open && close && close > open;
  take_person(line, parens, open, close, m.to_text, m.to_name);
}

void parse_date(const char* value, char out[20]) {
  out[0] = '\0';
  const char* p = value;
  const char* end = value + strlen(value);

  // A blank must stand at index 1 to 4, as in "5 Mar" or "Tue, 5 Mar". Anything else, such as
  // "Tuesday, 5 Mar", leaves `out` empty.
  bool blank_early = false;
  for (int i = 1; i <= 4 && p + i < end; ++i)
    if (p[i] == ' ') blank_early = true;
  if (!blank_early) return;

  const char* comma = find_in(p, p + (end - p < 5 ? end - p : 5), ',');
  if (comma < p + (end - p < 5 ? end - p : 5)) {
    p = comma + 1;
    if (p < end && *p == ' ') ++p;
  }

  // From here `p` moves past one item at a time. "Tue, 05 Mar 2024 14:07:09 GMT" gives day 5,
  // month "Mar", year 24, hour 14, minutes 7 and seconds 9; the zone is not read.
  const char* blank = find_in(p, end, ' ');
  unsigned day = date_number(p, blank);
  p = blank < end ? blank + 1 : end;

  char month[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3 && p + i < end; ++i) {
    char c = p[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    month[i] = c;
  }
  p = (end - p > 4) ? p + 4 : end;

  blank = find_in(p, end, ' ');
  // The century is skipped before the number is read, so "2024" gives 24 and not 232; a two-digit
  // year is read whole.
  const char* year_from = (blank - p >= 3) ? p + 2 : p;
  unsigned year = date_number(year_from, blank);
  p = blank < end ? blank + 1 : end;

  const char* colon = find_in(p, end, ':');
  unsigned hour = date_number(p, colon);
  p = colon < end ? colon + 1 : end;

  unsigned minutes, seconds = 0;
  // Seconds are optional: without a second colon the minutes run to the next blank and the seconds
  // stay 0.
  colon = find_in(p, end, ':');
  if (colon < end) {
    minutes = date_number(p, colon);
    const char* s = colon + 1;
    seconds = date_number(s, find_in(s, end, ' '));
  } else {
    minutes = date_number(p, find_in(p, end, ' '));
  }
  format_fts_date(out, day, month, year, hour, minutes, seconds);
}

void take_date(Message& m, const char* line) {
  parse_date(skip_one_blank(value_after_colon(line)), m.date_text);
}

}  // namespace glomby

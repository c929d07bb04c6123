// Lines are cut straight out of the stream's buffer into line_buffer, so
// nothing is allocated per line or article. The body buffer is sized for
// the largest part: breaklen (at most 64509) plus one line of 1024
// characters, its carriage return and the terminator; header lines are
// copied only while they leave that room, so no article can overflow it.
#include "gateway/news/bag_reader.h"

#include <cstring>

#include "gateway/news/article_decoding.h"
#include "gateway/news/dispatch.h"
#include "gateway/news/header_fields.h"
#include "gateway/news/utf8_text.h"
#include "gateway/run/run.h"
#include "platform/console.h"

namespace glomby {

namespace {

constexpr uint32_t kHeaderRoom = kBodySize - (kLineSize + 2);

void reset_message(Run& run) {
  Message& m = run.message;
  m.body[0] = '\0';
  m.body_length = 0;
  m.header_length = 0;
  m.groups[0][0] = '\0';
  m.group_index = 0;
  m.from_text[0] = m.from_name[0] = '\0';
  copy_cut(m.to_text, sizeof m.to_text, "All");
  copy_cut(m.to_name, sizeof m.to_name, "All");
  m.subject[0] = '\0';
  m.date_text[0] = '\0';
  const Link& main_address = run.config.own_addresses.front();
  m.orig = {main_address.zone, main_address.net, main_address.node, main_address.point};
  m.dest = m.orig;
  m.attributes = 0x0100;
  m.source_kind = 1;
  memset(m.pkt_header, 0, sizeof m.pkt_header);
  m.message_id[0] = m.reference[0] = '\0';
  m.part_number = 0;
}

// Appends `prefix`, the line and a carriage return to the body.
void append_line(Message& m, const char* prefix, const char* line, unsigned length,
                 uint32_t limit) {
  size_t prefix_length = strlen(prefix);
  if (m.body_length + prefix_length + length + 1 > limit) return;
  char* at = m.body + m.body_length;
  memcpy(at, prefix, prefix_length);
  memcpy(at + prefix_length, line, length);
  at[prefix_length + length] = '\r';
  m.body_length += static_cast<uint32_t>(prefix_length + length + 1);
  m.body[m.body_length] = '\0';
}

// "[cont]" for the later parts: the subject cut to 58 characters if longer.
void mark_subject(Message& m, bool multibyte) {
  if (strlen(m.subject) > 58) {
    m.subject[58] = '\0';
    if (multibyte) drop_unfinished_tail(m.subject);
  }
  strcat(m.subject, "[cont]");
}

// One unfolded header line: copied into the body (cut at the line size)
// and taken apart by the first rule whose keyword it begins with.
void take_header_line(Run& run, const char* line, unsigned length) {
  Message& m = run.message;
  if (run.decoding) line = run.decoding->header_line(line, &length);
  unsigned copied = length < kLineSize ? length : kLineSize;
  if (run.decoding && run.decoding->multibyte())
    copied = static_cast<unsigned>(utf8_cut(line, length, kLineSize));
  if (has_prefix(line, "Newsgroups")) {
    append_line(m, "", line, copied, kHeaderRoom);
    spin(run);
    take_newsgroups(m, line);
  } else if (has_prefix(line, "Subject")) {
    append_line(m, "", line, copied, kHeaderRoom);
    take_subject(m, line);
  } else if (has_prefix(line, "From")) {
    append_line(m, "", line, copied, kHeaderRoom);
    take_from(m, line);
  } else if (has_prefix(line, "Date")) {
    append_line(m, "\x01", line, copied, kHeaderRoom);
    take_date(m, line);
  } else if (has_prefix(line, "To")) {
    append_line(m, "", line, copied, kHeaderRoom);
    take_to(m, line);
  } else if (has_prefix(line, "lines")) {
    // not copied
  } else {
    append_line(m, "\x01", line, copied, kHeaderRoom);
    if (has_prefix(line, "Message-ID"))
      take_message_id(m, line);
    else if (has_prefix(line, "References"))
      take_references(m, line);
  }
}

// A continuation (a line that begins with a blank or a tab) joins the line
// before it, its leading tabs turned into blanks so that the words after a
// fold are found as after any blank.
void join_continuation(Run& run, const char* line, unsigned length) {
  unsigned& used = run.header_line_length;
  const unsigned room = kHeaderLineSize - used;
  const unsigned n = length < room ? length : room;
  char* at = run.header_line + used;
  memcpy(at, line, n);
  for (unsigned i = 0; i < n && (at[i] == ' ' || at[i] == '\t'); ++i) at[i] = ' ';
  used += n;
  run.header_line[used] = '\0';
}

// Header phase: returns with the empty line that ends the header (or the
// end of the bag) consumed. A line is taken only once the next shows that
// no continuation follows it.
void read_header(Run& run, BagText& bag) {
  char* line = run.line_buffer;
  bool pending = false;
  unsigned length;
  for (;;) {
    const bool got = read_line(run, bag, &length);
    if (!got || length == 0) break;
    if (pending && (line[0] == ' ' || line[0] == '\t')) {
      join_continuation(run, line, length);
      continue;
    }
    if (pending) take_header_line(run, run.header_line, run.header_line_length);
    // The batch line in front of the first article is no header line that
    // a continuation could belong to.
    pending = !has_prefix(line, "#! rnews");
    if (!pending) continue;
    memcpy(run.header_line, line, length + 1);
    run.header_line_length = length;
  }
  if (pending) take_header_line(run, run.header_line, run.header_line_length);
}

// Dispatches the part, unless a crashed run delivered it already.
void deliver_part(Run& run) {
  BagPosition& at = run.bag_position;
  if (at.skip_parts > 0) {
    --at.skip_parts;
  } else {
    at.dispatching = true;
    dispatch_article(run);
    at.dispatching = false;
  }
  ++at.parts;
}

// Body lines into parts: a part ends before the line that finds the body
// at breaklen or more.
class PartBreaker : public LineSink {
 public:
  explicit PartBreaker(Run& run) : run_(run) {}
  void line(const char* text, unsigned length) override {
    Message& m = run_.message;
    // A header longer than breaklen must not make a part of its own
    // without any body line.
    if (m.body_length >= run_.config.settings.breaklen && m.body_length > m.header_length) {
      int8_t saved_index = m.group_index;
      deliver_part(run_);
      m.group_index = saved_index;
      if (first_part_) mark_subject(m, run_.decoding && run_.decoding->multibyte());
      first_part_ = false;
      ++m.part_number;
      m.body_length = m.header_length;
      m.body[m.body_length] = '\0';
    }
    append_line(m, "", text, length, kBodySize - 1);
  }

 private:
  Run& run_;
  bool first_part_ = true;
};

}  // namespace

bool has_prefix(const char* line, const char* keyword) {
  for (; *keyword; ++line, ++keyword) {
    unsigned char a = static_cast<unsigned char>(*line);
    unsigned char b = static_cast<unsigned char>(*keyword);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;  // also at the end of `line`
  }
  return true;
}

void spin(Run& run) {
  static const char kCycle[] = "\\|/-";
  char text[2] = {'\r', kCycle[run.spinner]};
  platform::console_write(text, 2);
  run.spinner = (run.spinner + 1) % 4;
}

bool read_line(Run& run, BagText& bag, unsigned* length) {
  char* out = run.line_buffer;
  unsigned stored = 0;
  bool any = false;
  while (stored < kLineSize) {
    size_t have;
    const char* from = bag.buffered(&have);
    if (have == 0) break;
    any = true;
    // Only bytes that could still fit are looked at, so a long line costs no
    // rescan of the buffer; a carriage return in them leaves room for more.
    size_t window = have < kLineSize - stored ? have : kLineSize - stored;
    const char* newline = static_cast<const char*>(memchr(from, '\n', window));
    const char* end = newline ? newline : from + window;
    for (const char* p = from; p < end;) {
      const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(end - p)));
      const char* piece_end = cr ? cr : end;
      memcpy(out + stored, p, static_cast<size_t>(piece_end - p));
      stored += static_cast<unsigned>(piece_end - p);
      p = cr ? cr + 1 : end;
    }
    if (newline) {
      bag.consume(static_cast<size_t>(newline - from) + 1);
      break;
    }
    bag.consume(window);
  }
  out[stored] = '\0';
  // A NUL byte ends the line's text; what follows it on the line is unused.
  const void* nul = memchr(out, '\0', stored);
  *length = nul ? static_cast<unsigned>(static_cast<const char*>(nul) - out) : stored;
  return any;
}


void read_bag(Run& run, BagText& bag) {
  Message& m = run.message;
  char* line = run.line_buffer;
  if (run.config.settings.charset && !run.decoding)
    run.decoding = std::make_unique<ArticleDecoding>(*run.config.settings.charset);
  ArticleDecoding* decoding = run.decoding.get();
  BagPosition& at = run.bag_position;
  // A bag that a crashed run delivered in part is read on where the
  // deliveries on disk end: from the article they end in, its first parts
  // passed over.
  at.skip_parts = at.resume_parts;
  const bool resumed_past_end = at.resume_at != 0 && !bag.skip(at.resume_at);
  at.resume_at = 0;
  at.resume_parts = 0;
  if (resumed_past_end) return;
  for (;;) {
    reset_message(run);
    at.article = bag.offset();
    at.parts = 0;
    if (decoding) decoding->start_article();
    read_header(run, bag);
    if (decoding) decoding->end_header(m, kHeaderRoom);
    m.header_length = static_cast<uint16_t>(m.body_length);
    PartBreaker parts(run);
    unsigned body_lines = 0;
    for (;;) {
      if (++body_lines % 100 == 0) spin(run);
      unsigned length;
      bool got = read_line(run, bag, &length);
      if (!got || has_prefix(line, "#! rnews")) {
        if (decoding) decoding->end_body(parts);
        if (got || !bag.failed())
          deliver_part(run);
        else
          m.group_index = 0;  // the article the damage cut short goes nowhere
        if (!got) return;
        break;
      }
      if (decoding)
        decoding->body_line(line, length, parts);
      else
        parts.line(line, length);
    }
  }
}

}  // namespace glomby

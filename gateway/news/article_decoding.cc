// The plain article of 1993 (no Content-Type, ASCII lines) costs a prefix
// test per header line and an ASCII test per body line. An article is
// gathered whole only when its body needs the MIME parser: multipart,
// quoted-printable, base64, format=flowed, or a charset that lines cannot
// be converted in one by one (UTF-16, ISO-2022-JP). What cannot be read
// (an unknown charset, damaged base64, an article past kGatherMost) goes
// through as read, as it would without CHARSET.
#include "gateway/news/article_decoding.h"

#include <cstring>

#include "gateway/news/bag_reader.h"
#include "gateway/news/charset_labels.h"
#include "gateway/news/header_fields.h"
#include "gateway/news/mailbox.h"
#include "gateway/news/message.h"
#include "gateway/news/mime_library.h"
#include "gateway/news/utf8_text.h"

namespace glomby {

namespace {

constexpr unsigned kLineMost = 1024;
// The most of one article's body that is gathered for MIME decoding; a
// larger one (a binary posting) goes through as read.
constexpr size_t kGatherMost = 16u << 20;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Copies at most `width - 1` bytes, never ending inside a character when
// `multibyte`.
void copy_field(char* field, size_t width, std::string_view text, bool multibyte) {
  size_t n = multibyte ? utf8_cut(text.data(), text.size(), width - 1)
                       : (text.size() < width - 1 ? text.size() : width - 1);
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A kludge line like any other holds at most the line size after its 0x01.
void append_kludge(Message& m, uint32_t limit, const char* name, std::string_view value,
                   bool multibyte) {
  size_t name_length = strlen(name);
  size_t room = kLineMost - name_length;
  if (value.size() > room)
    value = value.substr(0, multibyte ? utf8_cut(value.data(), value.size(), room) : room);
  if (m.body_length + 1 + name_length + value.size() + 1 > limit) return;
  char* at = m.body + m.body_length;
  *at++ = '\x01';
  memcpy(at, name, name_length);
  memcpy(at + name_length, value.data(), value.size());
  at[name_length + value.size()] = '\r';
  m.body_length += static_cast<uint32_t>(1 + name_length + value.size() + 1);
  m.body[m.body_length] = '\0';
}

bool is_one_of(const char* name, std::initializer_list<const char*> names) {
  if (!name) return false;
  for (const char* n : names)
    if (strcmp(name, n) == 0) return true;
  return false;
}

}  // namespace

ArticleDecoding::ArticleDecoding(const FidoCharset& target)
    : target_(target), converter_(target), mime_(converter_) {}

void ArticleDecoding::start_article() {
  from_value_.clear();
  to_value_.clear();
  comment_to_value_.clear();
  saw_from_ = saw_to_ = saw_comment_to_ = false;
  mime_header_.clear();
  content_type_.clear();
  encoding_.clear();
  body_ = Body::as_read;
  source_ = nullptr;
  gathered_.clear();
  carry_.clear();
}

const char* ArticleDecoding::header_line(const char* line, unsigned* length) {
  if (has_prefix(line, "Content-")) {
    mime_header_.append(line, *length).push_back('\n');
    const char* colon = strchr(line, ':');
    std::string_view value = colon ? std::string_view(colon + 1) : std::string_view();
    if (has_prefix(line, "Content-Type:")) {
      content_type_.assign(value);
    } else if (has_prefix(line, "Content-Transfer-Encoding:")) {
      encoding_.assign(trimmed(value));
    }
    return line;
  }

  // The order of the reader's rules: "To" is any line that begins so.
  Field field = Field::none;
  if (has_prefix(line, "Newsgroups") || has_prefix(line, "Date")) return line;
  if (has_prefix(line, "Subject"))
    field = Field::subject;
  else if (has_prefix(line, "From"))
    field = Field::from;
  else if (has_prefix(line, "To"))
    field = Field::to;
  else if (has_prefix(line, "X-Comment-To:"))
    field = Field::comment_to;
  else
    return line;

  const char* colon = strchr(line, ':');
  size_t prefix = colon ? static_cast<size_t>(colon + 1 - line) : *length;
  if (prefix >= kLineMost) return line;  // no value within the line size
  const char* value = line + prefix;
  size_t value_length = *length - prefix;

  out_.clear();
  if (strstr(value, "=?") && decode_header_words(value, &work_)) {
    converter_.convert("UTF-8", work_.data(), work_.size(), &out_);
  } else if (!is_ascii(value, value_length)) {
    converter_.convert(nullptr, value, value_length, &out_);
  } else {
    out_.assign(value, value_length);
  }
  // Decoded text may hold line ends or other controls: one line it stays.
  for (char& c : out_)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';

  switch (field) {
    case Field::from:
      saw_from_ = true;
      from_value_ = out_;
      break;
    case Field::to:
      saw_to_ = true;
      to_value_ = out_;
      break;
    case Field::comment_to:
      saw_comment_to_ = true;
      comment_to_value_ = out_;
      break;
    default:
      break;
  }

  size_t room = kLineMost - prefix;
  size_t n = target_.multibyte ? utf8_cut(out_.data(), out_.size(), room)
                               : (out_.size() < room ? out_.size() : room);
  memcpy(decoded_line_, line, prefix);
  memcpy(decoded_line_ + prefix, out_.data(), n);
  decoded_line_[prefix + n] = '\0';
  *length = static_cast<unsigned>(prefix + n);
  return decoded_line_;
}

void ArticleDecoding::end_header(Message& m, uint32_t limit) {
  const bool mb = target_.multibyte;
  std::string_view reply_address;
  if (saw_from_) {
    Mailbox box = split_mailbox(from_value_);
    copy_field(m.from_text, sizeof m.from_text, box.name, mb);
    copy_field(m.from_name, sizeof m.from_name, box.name, mb);
    reply_address = box.address;
  }
  const std::string* recipient =
      saw_to_ ? &to_value_ : (saw_comment_to_ ? &comment_to_value_ : nullptr);
  if (recipient) {
    Mailbox box = split_mailbox(*recipient);
    if (!box.name.empty()) {
      copy_field(m.to_text, sizeof m.to_text, box.name, mb);
      copy_field(m.to_name, sizeof m.to_name, box.name, mb);
    }
  }
  if (mb) drop_unfinished_tail(m.subject);  // cut at 72 bytes by the reader

  append_kludge(m, limit, "CHRS: ", target_.chrs, mb);
  if (!reply_address.empty()) append_kludge(m, limit, "REPLYADDR ", reply_address, mb);
  choose_body();
}

void ArticleDecoding::choose_body() {
  MimeEntity type;
  type.type = "text/plain";
  if (!content_type_.empty()) parse_content_type(content_type_.c_str(), &type);
  std::string encoding = encoding_;
  for (char& c : encoding)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  bool label_known = true;
  if (!type.charset.empty()) {
    source_ = encoding_for_label(type.charset);
    label_known = source_ != nullptr;
  }
  bool transfer_encoded =
      encoding == "quoted-printable" || encoding == "base64" || encoding == "x-uuencode";
  if (type.type != "text/plain" || transfer_encoded || type.flowed ||
      is_one_of(source_, {"UTF-16LE", "UTF-16BE", "ISO-2022-JP"})) {
    body_ = Body::gathered;
  } else {
    body_ = label_known ? Body::converted : Body::as_read;
  }
}

void ArticleDecoding::body_line(const char* line, unsigned length, LineSink& sink) {
  switch (body_) {
    case Body::as_read:
      sink.line(line, length);
      return;
    case Body::converted:
      if (carry_.empty() && is_ascii(line, length)) {
        sink.line(line, length);
        return;
      }
      convert_line(line, length, sink);
      return;
    case Body::gathered:
      if (gathered_.size() + length + 1 > kGatherMost) {
        give_lines(gathered_, sink, true);
        gathered_.clear();
        body_ = Body::as_read;
        sink.line(line, length);
        return;
      }
      gathered_.append(line, length).push_back('\n');
      return;
  }
}

void ArticleDecoding::convert_line(const char* text, size_t length, LineSink& sink) {
  work_.assign(carry_);
  work_.append(text, length);
  carry_.clear();
  // A line the reader cut at its line size may end inside a character of
  // UTF-8 text: that character goes with the next piece.
  bool may_be_utf8 = !source_ || strcmp(source_, "UTF-8") == 0;
  if (length == kLineMost && may_be_utf8) {
    size_t tail = utf8_unfinished_tail(work_.data(), work_.size());
    carry_.assign(work_, work_.size() - tail, tail);
    work_.resize(work_.size() - tail);
  }
  out_.clear();
  if (!converter_.convert(source_, work_.data(), work_.size(), &out_)) out_ = work_;
  give_pieces(out_.data(), out_.size(), sink);
}

void ArticleDecoding::end_body(LineSink& sink) {
  if (body_ == Body::converted && !carry_.empty()) {
    out_.clear();
    converter_.convert(source_, carry_.data(), carry_.size(), &out_);
    carry_.clear();
    give_pieces(out_.data(), out_.size(), sink);
  } else if (body_ == Body::gathered) {
    if (mime_.decode(mime_header_, gathered_, &out_))
      give_lines(out_, sink, false);
    else
      give_lines(gathered_, sink, true);
  }
}

void ArticleDecoding::give_lines(const std::string& text, LineSink& sink, bool as_read) {
  size_t at = 0;
  while (at < text.size()) {
    size_t newline = text.find('\n', at);
    if (newline == std::string::npos) newline = text.size();
    const char* line = text.data() + at;
    size_t length = newline - at;
    at = newline + 1;
    if (as_read) {
      sink.line(line, static_cast<unsigned>(length));
      continue;
    }
    // As the reader takes a bag line: carriage returns go, a NUL ends it.
    work_.clear();
    for (size_t i = 0; i < length && line[i] != '\0'; ++i)
      if (line[i] != '\r') work_.push_back(line[i]);
    give_pieces(work_.data(), work_.size(), sink);
  }
}

void ArticleDecoding::give_pieces(const char* text, size_t length, LineSink& sink) {
  while (length > kLineMost) {
    size_t n = target_.multibyte ? utf8_cut(text, length, kLineMost) : kLineMost;
    if (n == 0) n = kLineMost;
    sink.line(text, static_cast<unsigned>(n));
    text += n;
    length -= n;
  }
  sink.line(text, static_cast<unsigned>(length));
}

}  // namespace glomby

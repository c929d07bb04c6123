// How the reader takes an article when the FidoNet side has a charset
// (CHARSET): Subject, From, To and X-Comment-To decoded and converted, the
// sender's name apart from the address, the body taken as it is, converted
// line by line, or gathered and decoded as MIME, and the CHRS and
// REPLYADDR kludges. Without CHARSET the reader never calls this.
#pragma once
#include <cstdint>
#include <string>

#include "gateway/news/charset_converter.h"
#include "gateway/news/fido_charset.h"
#include "gateway/news/mime_body.h"

namespace glomby {

struct Message;

// Where the body lines go: the reader's part breaking.
class LineSink {
 public:
  virtual void line(const char* text, unsigned length) = 0;

 protected:
  ~LineSink() = default;
};

class ArticleDecoding {
 public:
  explicit ArticleDecoding(const FidoCharset& target);

  bool multibyte() const { return target_.multibyte; }

  void start_article();

  // Sees every header line, unfolded, before the header rules do and
  // returns the line they are to take: the same, or for Subject, From, To
  // and X-Comment-To a decoded and converted copy of at most 1024 bytes.
  const char* header_line(const char* line, unsigned* length);

  // At the end of the header: the sender and recipient names by the
  // mailbox rule, fields cut at character boundaries, the kludges appended
  // to the text within `limit`, the way of the body chosen.
  void end_header(Message& m, uint32_t limit);

  // Each body line as read, then the end of the body; the text goes to
  // `sink` in lines of at most 1024 bytes.
  void body_line(const char* line, unsigned length, LineSink& sink);
  void end_body(LineSink& sink);

 private:
  enum class Body { as_read, converted, gathered };
  enum class Field { none, subject, from, to, comment_to };

  void choose_body();
  void convert_line(const char* text, size_t length, LineSink& sink);
  void give_lines(const std::string& text, LineSink& sink, bool as_read);
  void give_pieces(const char* text, size_t length, LineSink& sink);

  const FidoCharset& target_;
  CharsetConverter converter_;
  MimeBodyDecoder mime_;

  // The article's header as far as it matters here.
  std::string from_value_, to_value_, comment_to_value_;
  bool saw_from_ = false, saw_to_ = false, saw_comment_to_ = false;
  std::string mime_header_;   // the Content-* lines, for the MIME parser
  std::string content_type_;  // the value of Content-Type
  std::string encoding_;      // the value of Content-Transfer-Encoding
  char decoded_line_[1025] = {};

  Body body_ = Body::as_read;
  const char* source_ = nullptr;  // iconv name; nullptr: unlabelled
  std::string gathered_;          // a MIME body, lines ended by "\n"
  std::string carry_;             // bytes of a character a piece cut off
  std::string work_, out_;        // reused for every conversion
};

}  // namespace glomby

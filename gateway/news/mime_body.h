// The readable text of a MIME article: its text/plain parts decoded and
// converted to the FidoNet side's charset, every other part named in one
// line (an article that is one part of any text type is text).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "gateway/news/charset_converter.h"
#include "gateway/news/mime_library.h"

namespace glomby {

class MimeBodyDecoder {
 public:
  explicit MimeBodyDecoder(CharsetConverter& converter) : converter_(converter) {}

  // `mime_header` holds the article's MIME header lines (Content-Type and
  // the like), each ended by "\n"; `body` the body lines, each ended by
  // "\n". Replaces `out` with the text, lines ended by "\n". Of a
  // multipart/alternative the text/plain part is taken; of any other
  // multipart every text/plain part in order, each other part replaced by
  // "[attachment NAME, TYPE, N bytes, not carried]"; nested ones likewise.
  // A part in an unknown charset, or damaged base64, is given as it stands
  // in the article. False when there is no MIME structure to read, or a
  // multipart holds no part that could be cut out.
  bool decode(const std::string& mime_header, const std::string& body, std::string* out);

 private:
  void add_entity(size_t index, std::string* out);
  void add_text_part(const MimeEntity& e, std::string* out);
  void add_attachment_line(const MimeEntity& e, std::string* out);

  CharsetConverter& converter_;
  std::vector<MimeEntity> tree_;
  std::string article_;  // header and body handed to the parser
  std::string decoded_;  // one part with its transfer encoding undone
  std::string joined_;   // one flowed part joined
};

}  // namespace glomby

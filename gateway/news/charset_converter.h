// Conversion of article text to the FidoNet side's charset, through iconv.
// Characters the target lacks are transliterated where iconv can and
// become "?" otherwise; bytes the source does not define become "?".
#pragma once
#include <cstddef>
#include <string>

#include "gateway/news/fido_charset.h"

namespace glomby {

class CharsetConverter {
 public:
  explicit CharsetConverter(const FidoCharset& target);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  const FidoCharset& target() const { return target_; }

  // Appends `text`, read as `source` (an iconv name from the label table;
  // nullptr for unlabelled text: UTF-8 when it is valid UTF-8, else
  // windows-1252), converted to the target. False, with nothing appended,
  // when iconv cannot read `source` at all.
  bool convert(const char* source, const char* text, size_t length, std::string* out);

 private:
  struct Opened {
    const char* source = nullptr;  // compared by address: table names
    void* cd = nullptr;            // iconv_t to UTF-8; (iconv_t)-1 if none
  };
  bool to_utf8(const char* source, const char* text, size_t length, std::string* out);
  void from_utf8(const char* text, size_t length, std::string* out);
  void* reader_for(const char* source);

  const FidoCharset& target_;
  void* to_target_ = nullptr;  // UTF-8 to the target; unused for UTF-8
  Opened opened_[8];
  unsigned next_slot_ = 0;
  std::string middle_;  // the UTF-8 between the two steps, reused
};

}  // namespace glomby

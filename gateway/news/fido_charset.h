// The charsets the FidoNet side may be written in (the CHARSET keyword),
// with the identifier and level their CHRS kludge carries.
#pragma once
#include <string_view>

namespace glomby {

struct FidoCharset {
  const char* keyword;     // as the configuration names it
  const char* iconv_name;  // what the text is converted to
  const char* chrs;        // the CHRS kludge's "identifier level"
  bool multibyte;          // UTF-8: cuts must not split a character
};

// The charset `name` stands for (the case of ASCII letters ignored; the
// CHRS identifiers and the usual iconv spellings are understood), or
// nullptr when it is none we can write.
const FidoCharset* fido_charset(std::string_view name);

}  // namespace glomby

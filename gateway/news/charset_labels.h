// Charset labels as articles carry them ("iso-8859-1", "koi8-r", "utf8"),
// read as the WHATWG Encoding Standard reads them, so that the text decodes
// as it does in every browser and newsreader.
#pragma once
#include <string_view>

namespace glomby {

// The iconv name of the encoding `label` names (blanks around it and the
// case of ASCII letters ignored), or nullptr when the label names none that
// can be decoded: unknown labels, "replacement", "x-user-defined".
const char* encoding_for_label(std::string_view label);

}  // namespace glomby

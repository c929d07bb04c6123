// UTF-8 as the gateway needs it: whether unlabelled text is UTF-8, and
// where a text may be cut without splitting a character.
#pragma once
#include <cstddef>
#include <string>

namespace glomby {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). A sequence cut off by the end
// counts as malformed.
bool is_valid_utf8(const char* text, size_t length);

// The most bytes of `text` (of `length`) that fit in `most` and end on a
// character boundary: a cut never leaves the lead bytes of a character
// without its continuation bytes. Malformed bytes count as characters
// of their own.
size_t utf8_cut(const char* text, size_t length, size_t most);

// True when no byte of the text is above 0x7F.
bool is_ascii(const char* text, size_t length);

// Cuts a NUL-terminated field back so that it does not end inside a
// character: the lead bytes of an unfinished last character are dropped.
void drop_unfinished_tail(char* field);

// Appends `text` to `out` with every malformed byte replaced by "?".
void append_repaired_utf8(const char* text, size_t length, std::string* out);

// The length of the well-formed character at the start of `text` (of
// `length` bytes), or 0 when it is malformed or cut off.
size_t utf8_character_length(const char* text, size_t length);

// The bytes at the end of `text` that begin a character the text does not
// complete (0 to 3), which a piece carries over to the next.
size_t utf8_unfinished_tail(const char* text, size_t length);

}  // namespace glomby

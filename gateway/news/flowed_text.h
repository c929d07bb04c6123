// format=flowed text (RFC 3676) joined back into one line per paragraph,
// since FidoNet readers wrap lines themselves.
#pragma once
#include <cstddef>
#include <string>

namespace glomby {

// Appends `text` (lines ended by "\n") to `out` with every soft line break
// removed: a line that ends in a blank continues on the next line of the
// same quote depth. Quote marks stay, written as ">" times the depth and
// one blank; the stuffed blank is removed; "-- " (the signature mark)
// always ends its line. With `delsp` the blank before a soft break goes.
void join_flowed(const char* text, size_t length, bool delsp, std::string* out);

}  // namespace glomby

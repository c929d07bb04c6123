// The lines of gantz.cfg: a global block from the command line, one area
// line per newsgroup and an end line. Every line ends with CR LF, so the file
// is the same whichever system reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "converter/arguments.h"

namespace tramel {

// Paths and settings; type K, the gateway's own list, leaves out the
// outbound, message directory and address lines.
void write_global_block(std::FILE* out, const Options& options);

// One area of the newsgroup `name` with its number (counted from 1). The
// name stands in a field of 50 columns and is cut to fit it.
void write_area_line(std::FILE* out, const Options& options,
                     std::string_view name, std::uint32_t number);

// A comment line that closes the file.
void write_end_line(std::FILE* out);

}  // namespace tramel

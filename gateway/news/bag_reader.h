// Mail bags: "#! rnews" batches cut into articles and parts, each part
// handed to area dispatch with the Message filled in.
#pragma once
#include "gateway/news/bag_text.h"

namespace glomby {

struct Run;

// Reads the text to its end, dispatching every part of every article. When
// the text fails (a damaged compressed batch), the article it cuts short is
// not dispatched.
void read_bag(Run& run, BagText& bag);

// Reads one line into run.line_buffer: carriage returns removed, at most
// 1024 characters, a NUL ending its text. Returns false when the bag was at
// its end before any byte of the line.
bool read_line(Run& run, BagText& bag, unsigned* length);

// True when `line` begins with `keyword`, ASCII letters compared without case.
bool has_prefix(const char* line, const char* keyword);

// Advances the console spinner.
void spin(Run& run);

}  // namespace glomby

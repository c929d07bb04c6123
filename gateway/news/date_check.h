// The FTS-0001 date form 'DD Mon YY  HH:MM:SS' that every message carries.
#pragma once

namespace glomby {

struct Run;

// True when the first 19 characters have exactly that shape.
bool is_fts_date(const char* text);

// Writes the current local date and time in that form (20 bytes).
void make_current_date(Run& run, char out[20]);

extern const char* const kMonthNames[12];

}  // namespace glomby

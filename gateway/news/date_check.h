// The FTS-0001 date form 'DD Mon YY  HH:MM:SS' that every message carries.
#pragma once

namespace glomby {

struct Run;

// True when the first 19 characters have exactly that shape.
bool is_fts_date(const char* text);

// Writes the fields in that form, as "%02u %3.3s %02u  %02u:%02u:%02u"
// would, cut to 19 characters (20 bytes with the zero byte). Made by hand:
// it runs for every article.
void format_fts_date(char out[20], unsigned day, const char* month, unsigned year, unsigned hour,
                     unsigned minutes, unsigned seconds);

// Writes the current local date and time in that form (20 bytes).
void make_current_date(Run& run, char out[20]);

}  // namespace glomby

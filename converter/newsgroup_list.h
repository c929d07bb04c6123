// The newsgroup list newsroll.txt: one newsgroup per line, its name up to the
// first blank or tab, anything after it a description (news servers write
// name, tab, description). Read as a DOS text file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tramel {

// Text a list line keeps: the 52-byte line buffer less its line feed.
inline constexpr std::size_t kLineWidth = 51;

// Reads list lines as DOS text mode does: carriage returns are dropped and a
// Ctrl-Z ends the input. Does not own the file.
class ListReader {
 public:
  explicit ListReader(std::FILE* file) : file_(file) {}

  // The text of the next line without its line feed, at most kLineWidth
  // characters; the rest of a longer line is skipped, so it never becomes a
  // line of its own. False at the end of the input; a last line without a
  // line feed is still a line.
  bool next_line(std::string& line);

 private:
  int next_char();

  std::FILE* file_;
  bool ended_ = false;
};

// Opens the list for reading; null when it does not open or is a directory.
std::FILE* open_list(const char* path);

// The name in `directory` that equals `name` without regard to case
// (the name itself when it is there), or empty when there is none: DOS
// found "NEWSROLL.TXT" as "newsroll.txt".
std::string find_name_in_any_case(const char* directory, std::string_view name);

// The newsgroup a list line names: its text up to the first blank or tab.
// Empty for a line that names none (empty, beginning with a blank or tab,
// or a comment: a name that begins with ";" or "#").
std::string_view newsgroup_name(std::string_view line);

}  // namespace tramel

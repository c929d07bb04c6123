// A paragraph is open while its last line ended in a blank; a line of
// another quote depth ends it even so, as the RFC asks of a reader.
#include "gateway/news/flowed_text.h"

#include <string_view>

namespace glomby {

void join_flowed(const char* text, size_t length, bool delsp, std::string* out) {
  std::string_view rest_of_text(text, length);
  bool open = false;
  size_t open_depth = 0;
  while (!rest_of_text.empty()) {
    size_t newline = rest_of_text.find('\n');
    std::string_view line = rest_of_text.substr(0, newline);
    rest_of_text.remove_prefix(newline == std::string_view::npos ? rest_of_text.size()
                                                                 : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    size_t depth = 0;
    while (depth < line.size() && line[depth] == '>') ++depth;
    std::string_view content = line.substr(depth);
    if (!content.empty() && content.front() == ' ') content.remove_prefix(1);  // stuffing
    bool signature = content == "-- ";
    bool soft = !signature && !content.empty() && content.back() == ' ';

    if (open && depth != open_depth) {
      out->push_back('\n');
      open = false;
    }
    if (!open) {
      out->append(depth, '>');
      if (depth > 0) out->push_back(' ');
    }
    if (soft && delsp) content.remove_suffix(1);
    out->append(content);
    open = soft;
    open_depth = depth;
    if (!open) out->push_back('\n');
  }
  if (open) out->push_back('\n');
}

}  // namespace glomby

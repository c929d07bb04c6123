// The list is opened in binary mode and translated here, so that a list
// written on DOS (CR LF lines, a trailing Ctrl-Z) reads the same as a Unix
// one. Every carriage return is dropped, not only those before a line feed,
// as the DOS runtime did.
#include "converter/newsgroup_list.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace tramel {

namespace {

constexpr int kCtrlZ = 0x1a;

}  // namespace

int ListReader::next_char() {
  while (!ended_) {
    int c = std::getc(file_);
    if (c == EOF || c == kCtrlZ) {
      ended_ = true;  // nothing after a Ctrl-Z is read
    } else if (c != '\r') {
      return c;
    }
  }
  return EOF;
}

bool ListReader::next_line(std::string& line) {
  line.clear();
  bool read_any = false;
  for (int c; (c = next_char()) != EOF;) {
    read_any = true;
    if (c == '\n') return true;
    if (line.size() < kLineWidth) line.push_back(static_cast<char>(c));
  }
  return read_any;
}

std::FILE* open_list(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  // A directory opens on Linux but has nothing to read; DOS refused to open it.
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

std::string find_name_in_any_case(const char* directory, std::string_view name) {
  const std::string wanted(name);
  std::vector<std::string> found;
  if (DIR* dir = opendir(directory)) {
    while (const struct dirent* entry = readdir(dir))
      if (strcasecmp(entry->d_name, wanted.c_str()) == 0) found.emplace_back(entry->d_name);
    closedir(dir);
  }
  if (std::find(found.begin(), found.end(), wanted) != found.end()) return wanted;
  std::sort(found.begin(), found.end());  // the same choice in every run
  return found.empty() ? std::string() : found.front();
}

std::string_view newsgroup_name(std::string_view line) {
  std::string_view name = line.substr(0, line.find_first_of(" \t"));
  if (!name.empty() && (name[0] == ';' || name[0] == '#')) return {};
  return name;
}

}  // namespace tramel

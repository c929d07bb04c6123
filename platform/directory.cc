#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

static bool has_bag_extension(const char* name) {
  size_t n = strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".bag") == 0;
}

std::vector<std::string> find_bags(const std::string& dir, int* error) {
  std::vector<std::string> names;
  *error = 0;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    *error = errno;
    return names;
  }
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || !has_bag_extension(e->d_name)) continue;
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform

/*
 * Lists files by name pattern, renames without replacing, makes and syncs directories, and brings
 * paths to one spelling. Both searches test the name first, so that lstat runs only on candidates,
 * and sort at the end because readdir promises no order. canonical_path resolves only what
 * directory_of returns, so the last component need not exist.
 */
#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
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
    // lstat does not follow links, so a symlink to a bag is passed over, as is an entry that
    // vanished since readdir.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> find_named(const std::string& dir, const std::string& prefix,
                                    const std::string& suffix) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The length test keeps prefix and suffix from overlapping ("abc" does not match "ab" with
    // "bc") and the subtraction below from wrapping.
    if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // An existing `to` gives EEXIST and ends here. The fallback keeps the same rule, since link also
  // refuses a name that exists.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A filesystem without the flag: a second name, then the old one dropped.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

bool sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

std::string canonical_path(const std::string& path,
                           std::unordered_map<std::string, std::string>* known) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string directory = directory_of(path);
  if (known) {
    auto found = known->find(directory);
    // Stored directories already end in a slash, so the name is simply appended.
    if (found != known->end()) return found->second + name;
  }
  char* real = realpath(directory.c_str(), nullptr);
  if (!real) return path;  // not kept: it may resolve once it exists
  std::string canonical = real;
  free(real);
  // The root is the one real path that already ends in a slash; others gain one here, so "/tmp"
  // and "x" give "/tmp/x".
  if (canonical != "/") canonical += '/';
  if (known) known->emplace(directory, canonical);
  return canonical + name;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform

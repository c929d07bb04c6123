// A flag is stale when the process it names is gone (kill(pid, 0) fails
// with ESRCH) or is ourselves, or when it is empty and older than a minute:
// its creator died between the create and the write of its id.
//
// Our own flags are never empty: the id is written into an unnamed file
// (O_TMPFILE), which then gets the flag's name with link(2), and link
// fails when the name exists, so the create stays exclusive. A run killed
// at any moment leaves no flag or one naming a dead process, never an
// empty one that would hold the node for a minute. Where the filesystem
// has no unnamed files, the flag is created and then written.
#include "platform/busy_flag.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/process.h"

namespace platform {

std::string busy_flag_path(const std::string& packet_path) {
  size_t slash = packet_path.rfind('/');
  size_t dot = packet_path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return packet_path + ".bsy";
  return packet_path.substr(0, dot) + ".bsy";
}

static bool flag_is_stale(const std::string& flag_path) {
  int fd = open(flag_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // gone already: try again
  char text[32] = {};
  ssize_t got = read(fd, text, sizeof text - 1);
  struct stat st;
  bool have_stat = fstat(fd, &st) == 0;
  close(fd);
  if (got <= 0) {
    return have_stat && time(nullptr) - st.st_mtime > 60;
  }
  long pid = strtol(text, nullptr, 10);
  if (pid <= 0) return have_stat && time(nullptr) - st.st_mtime > 60;
  // We never take a flag twice, so one with our own id is stale too.
  return !process_running(pid);
}

namespace {

constexpr int kNoUnnamedFiles = -1;

// 0 when the flag was made, else an errno value, or kNoUnnamedFiles.
int create_named_with_id(const std::string& flag_path, const char* text, size_t length) {
  int fd = open(directory_of(flag_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) ? kNoUnnamedFiles : errno;
  }
  int err = 0;
  if (write(fd, text, length) != static_cast<ssize_t>(length)) {
    err = EACCES;
  } else {
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc_path, AT_FDCWD, flag_path.c_str(), AT_SYMLINK_FOLLOW) != 0)
      err = errno == ENOENT ? kNoUnnamedFiles : errno;  // ENOENT: no /proc to link from
  }
  close(fd);
  return err;
}

int create_then_write_id(const std::string& flag_path, const char* text, size_t length) {
  int fd = open(flag_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  bool ok = write(fd, text, length) == static_cast<ssize_t>(length);
  close(fd);
  if (ok) return 0;
  unlink(flag_path.c_str());
  return EACCES;
}

}  // namespace

OpenCause take_busy_flag(const std::string& flag_path) {
  char text[32];
  int n = snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  for (int attempt = 0; attempt < 2; ++attempt) {
    int err = create_named_with_id(flag_path, text, static_cast<size_t>(n));
    if (err == kNoUnnamedFiles) err = create_then_write_id(flag_path, text, static_cast<size_t>(n));
    if (err == 0) return OpenCause::ok;
    if (err != EEXIST) {
      errno = err;
      return cause_of_errno(err);
    }
    if (!flag_is_stale(flag_path)) break;
    unlink(flag_path.c_str());
  }
  errno = kHeldElsewhere;
  return OpenCause::access_denied;
}

void drop_busy_flag(const std::string& flag_path) { unlink(flag_path.c_str()); }

}  // namespace platform

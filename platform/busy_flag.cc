// A flag is stale when the process it names is gone (kill(pid, 0) fails
// with ESRCH) or is ourselves, or when it is empty and older than a minute:
// its creator died between the create and the write of its id.
#include "platform/busy_flag.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // We never take a flag twice, so one with our own id was left by an
  // earlier process that had the same id (pids repeat, in containers soon).
  if (pid == static_cast<long>(getpid())) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

OpenCause take_busy_flag(const std::string& flag_path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(flag_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      char text[32];
      int n = snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
      bool ok = write(fd, text, static_cast<size_t>(n)) == n;
      close(fd);
      if (!ok) {
        unlink(flag_path.c_str());
        return OpenCause::access_denied;
      }
      return OpenCause::ok;
    }
    if (errno != EEXIST) return cause_of_errno(errno);
    if (!flag_is_stale(flag_path)) return OpenCause::access_denied;
    unlink(flag_path.c_str());
  }
  return OpenCause::access_denied;
}

void drop_busy_flag(const std::string& flag_path) { unlink(flag_path.c_str()); }

}  // namespace platform

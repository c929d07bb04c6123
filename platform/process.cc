/*
 * Probes a process id with signal 0, which delivers nothing; only ESRCH counts as gone, so EPERM
 * means running.
 */
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

bool process_running(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return false;
  return !(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

}  // namespace platform

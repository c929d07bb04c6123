// open(2) then flock(2): O_TRUNC would cut a file before we know that we
// own it, so truncation waits for the lock. The same-file check after the
// lock closes the window in which a second gateway run deletes a bag
// between our open and our lock.
//
// flock and fcntl record locks never exclude each other on Linux, and the
// Squish programs of the husky family (message-base libraries, tossers,
// boards) lock a base with a record lock on the first byte of its data
// file. So an exclusive open takes that record lock as well, as an open
// file description lock: it conflicts with their record locks, and unlike
// a process-wide record lock it is not dropped when some other descriptor
// of the same file is closed.
#include "platform/open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A write lock when the file is open for writing (what a Squish writer
// takes before it changes a base), else a read lock, which still keeps a
// writer out.
bool lock_first_byte(int fd, bool write) {
  struct flock range = {};
  range.l_type = write ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

}  // namespace

uint64_t raise_open_file_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    // An unlimited hard limit is not a value the kernel takes for open files.
    if (raised.rlim_max == RLIM_INFINITY) raised.rlim_max = 1 << 20;
    raised.rlim_cur = raised.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<uint64_t>(limit.rlim_cur);
}

OpenCause cause_of_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return OpenCause::file_not_found;
    case EMFILE:
    case ENFILE:
      return OpenCause::too_many_open_files;
    default:
      return OpenCause::access_denied;
  }
}

int open_exclusive(const char* path, OpenMode mode, OpenCause* cause) {
  int flags = O_CLOEXEC;
  if (mode.read && mode.write)
    flags |= O_RDWR;
  else if (mode.write)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (mode.create) flags |= O_CREAT;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer forever;
  // it means nothing to a regular file, and a FIFO is refused below.
  flags |= O_NONBLOCK | O_NOCTTY;

  int fd = ::open(path, flags, 0666);
  if (fd < 0) {
    *cause = cause_of_errno(errno);  // errno kept
    return -1;
  }
  // A directory or a FIFO can be opened and locked; it is refused by the
  // look after the lock, which costs one fstat for both checks.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno == EWOULDBLOCK ? kHeldElsewhere : errno;
    ::close(fd);
    *cause = held_elsewhere(err) ? OpenCause::access_denied : cause_of_errno(err);
    errno = err;
    return -1;
  }
  if (!lock_first_byte(fd, mode.write)) {
    int err = (errno == EAGAIN || errno == EACCES) ? kHeldElsewhere : errno;
    ::close(fd);
    *cause = held_elsewhere(err) ? OpenCause::access_denied : cause_of_errno(err);
    errno = err;
    return -1;
  }
  struct stat by_fd;
  if (fstat(fd, &by_fd) != 0 ||
      (!S_ISREG(by_fd.st_mode) && (mode.regular_only || S_ISDIR(by_fd.st_mode) ||
                                   S_ISFIFO(by_fd.st_mode) || S_ISSOCK(by_fd.st_mode)))) {
    ::close(fd);
    *cause = OpenCause::access_denied;
    errno = S_ISDIR(by_fd.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  struct stat by_path;
  if (by_fd.st_nlink == 0 || stat(path, &by_path) != 0 || by_path.st_dev != by_fd.st_dev ||
      by_path.st_ino != by_fd.st_ino) {
    ::close(fd);
    *cause = OpenCause::file_not_found;
    errno = ENOENT;
    return -1;
  }
  if (mode.truncate && ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    *cause = cause_of_errno(err);
    errno = err;
    return -1;
  }
  *cause = OpenCause::ok;
  return fd;
}

}  // namespace platform

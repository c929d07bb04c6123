// Exclusive opens: what the design's "deny read and write" sharing mode
// becomes on Linux. Every file the gateway works on is opened here.
#pragma once
#include <cerrno>
#include <cstdint>

namespace platform {

// Why an open failed, as the retry loops tell causes apart. The numbers are
// the ones the log shows ("Unable to open/create %s=%u").
enum class OpenCause : uint8_t {
  ok = 0,
  file_not_found = 2,
  too_many_open_files = 4,
  access_denied = 5,
};

struct OpenMode {
  bool read = false;
  bool write = false;
  bool create = false;    // create when missing
  bool truncate = false;  // cut to length 0, only once the lock is held
  // Refuse anything but a regular file. Directories, FIFOs and sockets are
  // always refused; a device (such as /dev/full) only with this.
  bool regular_only = false;
};

// Opens `path`, takes an exclusive non-blocking flock and a record lock on
// its first byte (the one Squish programs lock) and, with the locks
// held, checks that the path still names the opened file (another process
// may have deleted or replaced it meanwhile). Returns the descriptor, or -1
// with the cause in `cause` and the system's reason in errno: EWOULDBLOCK
// for a lock another program holds, EISDIR for a directory, ENOENT for a
// file that vanished. A lock held elsewhere is access_denied; a file
// that vanished under the lock is file_not_found. Truncation happens only
// after the lock, so a file another program holds is never cut.
int open_exclusive(const char* path, OpenMode mode, OpenCause* cause);

// Raises the soft limit of open files to the hard one, so that the caches
// of open files can be as large as the system lets them be; returns the
// limit now in force.
uint64_t raise_open_file_limit();

// Maps an errno of open(2) to the cause the callers test.
OpenCause cause_of_errno(int err);

// Whether an open failed only because another program holds the file (its
// lock or its busy flag): the one failure that waiting can mend.
constexpr int kHeldElsewhere = EWOULDBLOCK;
inline bool held_elsewhere(int err) { return err == kHeldElsewhere; }

}  // namespace platform

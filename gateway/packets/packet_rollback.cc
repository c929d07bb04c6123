// Our writers write over the end marker, so after the old end less its
// marker everything is the write-back's: a packet between that length and
// the one the write-back leaves, with the header we left at its start and
// under the same inode, holds nothing but our work. A packet that had no
// complete header before the write-back was made by it, and goes.
#include "gateway/packets/packet_rollback.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gateway/packets/packet_headers.h"
#include "platform/busy_flag.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
#include "platform/open_file.h"

namespace glomby {

namespace {

RollbackOutcome outcome_of(platform::OpenCause cause) {
  switch (cause) {
    case platform::OpenCause::access_denied:
      return RollbackOutcome::busy;
    case platform::OpenCause::file_not_found:
      return RollbackOutcome::gone;
    default:
      return RollbackOutcome::failed;
  }
}

RollbackResult roll_back_locked(const OutputMark& mark) {
  RollbackResult result;
  platform::OpenCause cause;
  const int fd = platform::open_exclusive(mark.path.c_str(), {.read = true, .write = true}, &cause);
  const bool made_here = mark.data.before < kPacketHeaderSize + mark.end_marker;
  if (fd < 0) {
    result.outcome = outcome_of(cause);
    // One we made and removed already, by a rollback that a crash cut short.
    if (result.outcome == RollbackOutcome::gone && made_here) result.outcome = RollbackOutcome::as_before;
    return result;
  }
  platform::FileIdentity id;
  const bool stat_ok = platform::identify(fd, &id);
  const uint64_t size = stat_ok ? id.size : 0;
  const bool same = stat_ok && id.same_file({mark.data.device, mark.data.inode, mark.data.born, 0});
  const uint64_t marker = mark.end_marker;
  const uint64_t old_end = made_here ? 0 : mark.data.before - marker;

  std::vector<uint8_t> head(std::min<uint64_t>(size, mark.head_after.size()));
  const bool head_read = pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
  const bool our_head =
      head_read && (head.empty() || memcmp(head.data(), mark.head_after.data(), head.size()) == 0);

  if (!same || !our_head || size < old_end || size > mark.data.after) {
    result.outcome = RollbackOutcome::changed_by_other;
    result.ours_whole = same && our_head && size >= mark.data.after;
    ::close(fd);
    return result;
  }
  result.outcome = RollbackOutcome::failed;
  bool ok = true;
  bool changed = false;
  if (made_here) {
    // Removed while locked and flagged, so no mailer takes it meanwhile.
    ok = unlink(mark.path.c_str()) == 0 && platform::sync_directory(platform::directory_of(mark.path));
    changed = true;
  } else if (size != mark.data.before) {
    const uint8_t zeros[2] = {};
    ok = ftruncate(fd, static_cast<off_t>(old_end)) == 0 &&
         pwrite(fd, zeros, marker, static_cast<off_t>(old_end)) == static_cast<ssize_t>(marker) &&
         fsync(fd) == 0;
    changed = true;
  } else {
    // As long as before; the end marker may have been overwritten.
    uint8_t tail[2] = {1, 1};
    ok = pread(fd, tail, marker, static_cast<off_t>(old_end)) == static_cast<ssize_t>(marker);
    if (ok && (tail[0] != 0 || (marker == 2 && tail[1] != 0))) {
      const uint8_t zeros[2] = {};
      ok = pwrite(fd, zeros, marker, static_cast<off_t>(old_end)) == static_cast<ssize_t>(marker) &&
           fsync(fd) == 0;
      changed = true;
    }
  }
  ::close(fd);
  if (ok) result.outcome = changed ? RollbackOutcome::rolled_back : RollbackOutcome::as_before;
  return result;
}

}  // namespace

RollbackResult roll_back_packet(const OutputMark& mark) {
  RollbackResult result;
  if (mark.end_marker != 1 && mark.end_marker != 2) return result;
  const std::string flag = platform::busy_flag_path(mark.path);
  const platform::OpenCause cause = platform::take_busy_flag(flag);
  if (cause != platform::OpenCause::ok) {
    result.outcome = outcome_of(cause) == RollbackOutcome::gone ? RollbackOutcome::failed
                                                                : outcome_of(cause);
    return result;
  }
  result = roll_back_locked(mark);
  platform::drop_busy_flag(flag);
  return result;
}

}  // namespace glomby

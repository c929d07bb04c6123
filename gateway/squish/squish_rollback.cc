// What the gateway leaves in a write-back is known before it begins: the
// header after it and both files' lengths. The write-back puts frames,
// then the link from the old last frame, then the header, then the index;
// a crash inside it leaves the old or the new header, and lengths between
// the old and the new; after several write-backs in one window, the header
// of any of them. Anything else (another header, a file longer than
// we made it, another file under the name) is the work of another program
// after the crash, and stays. The link is cleared whenever the old header
// holds frames: after a power loss it may have reached the disk without
// the frames it points at.
#include "gateway/squish/squish_rollback.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/squish/squish_records.h"
#include "platform/file_identity.h"
#include "platform/little_endian.h"
#include "platform/open_file.h"

namespace glomby {

namespace {

using platform::get32;

struct Locked {
  int fd = -1;
  ~Locked() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens and locks `path`; `result` says why not.
bool open_locked(const std::string& path, Locked& file, RollbackResult& result) {
  platform::OpenCause cause;
  file.fd = platform::open_exclusive(path.c_str(), {.read = true, .write = true}, &cause);
  if (file.fd >= 0) return true;
  result.outcome = cause == platform::OpenCause::access_denied ? RollbackOutcome::busy
                   : cause == platform::OpenCause::file_not_found ? RollbackOutcome::gone
                                                                  : RollbackOutcome::failed;
  return false;
}

bool same_file(int fd, const FileMark& mark, uint64_t* size) {
  platform::FileIdentity id;
  if (!platform::identify(fd, &id)) return false;
  *size = id.size;
  return id.same_file({mark.device, mark.inode, mark.born, 0});
}

bool within(uint64_t size, const FileMark& mark) {
  return size >= mark.before && size <= mark.after;
}

bool write_all(int fd, const void* bytes, size_t count, off_t at) {
  return pwrite(fd, bytes, count, at) == static_cast<ssize_t>(count);
}

}  // namespace

RollbackResult roll_back_base(const OutputMark& mark) {
  RollbackResult result;
  if (mark.head_before.size() != kBaseHeaderSize || mark.head_after.size() != kBaseHeaderSize)
    return result;
  Locked data, index;
  if (!open_locked(mark.path, data, result)) {
    if (result.outcome == RollbackOutcome::gone) result.outcome = RollbackOutcome::changed_by_other;
    return result;
  }
  if (!open_locked(mark.index_path, index, result)) {
    if (result.outcome == RollbackOutcome::gone) result.outcome = RollbackOutcome::changed_by_other;
    return result;
  }
  uint64_t data_size = 0, index_size = 0;
  const bool same = same_file(data.fd, mark.data, &data_size) &&
                    same_file(index.fd, mark.index, &index_size);
  uint8_t header[kBaseHeaderSize] = {};
  const bool header_read =
      pread(data.fd, header, kBaseHeaderSize, 0) == static_cast<ssize_t>(kBaseHeaderSize);
  const bool old_header = header_read && memcmp(header, mark.head_before.data(), kBaseHeaderSize) == 0;
  // The header of the last write-back or of one before it in the window.
  bool new_header = header_read && memcmp(header, mark.head_after.data(), kBaseHeaderSize) == 0;
  for (const std::vector<uint8_t>& head : mark.heads_between)
    new_header |= header_read && head.size() == kBaseHeaderSize &&
                  memcmp(header, head.data(), kBaseHeaderSize) == 0;

  if (!same || !(old_header || new_header) || !within(data_size, mark.data) ||
      !within(index_size, mark.index)) {
    result.outcome = RollbackOutcome::changed_by_other;
    result.ours_whole = same && data_size >= mark.data.after && index_size >= mark.index.after;
    return result;
  }

  bool changed = false;
  result.outcome = RollbackOutcome::failed;
  if (!old_header) {
    if (!write_all(data.fd, mark.head_before.data(), kBaseHeaderSize, 0)) return result;
    changed = true;
  }
  const uint8_t* before = mark.head_before.data();
  if (get32(before + kEndOfFile) > get32(before + kFirstFrame)) {
    const off_t link_at = static_cast<off_t>(get32(before + kLastFrame)) + kNextFrame;
    uint8_t link[4] = {};
    if (pread(data.fd, link, sizeof link, link_at) != static_cast<ssize_t>(sizeof link)) return result;
    if (get32(link) != 0) {
      const uint8_t none[4] = {};
      if (!write_all(data.fd, none, sizeof none, link_at)) return result;
      changed = true;
    }
  }
  if (data_size > mark.data.before) {
    if (ftruncate(data.fd, static_cast<off_t>(mark.data.before)) != 0) return result;
    changed = true;
  }
  if (index_size > mark.index.before) {
    if (ftruncate(index.fd, static_cast<off_t>(mark.index.before)) != 0) return result;
    changed = true;
  }
  if (changed && (fsync(data.fd) != 0 || fsync(index.fd) != 0)) return result;
  result.outcome = changed ? RollbackOutcome::rolled_back : RollbackOutcome::as_before;
  return result;
}

}  // namespace glomby

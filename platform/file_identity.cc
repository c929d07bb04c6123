/*
 * Both overloads go through one statx call, by descriptor with an empty path or by name following
 * symlinks, so their results can be compared.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool identify_at(int dirfd, const char* path, int flags, FileIdentity* identity) {
  struct statx st;
  if (statx(dirfd, path, flags, STATX_INO | STATX_SIZE | STATX_BTIME, &st) != 0) return false;
  identity->device = (uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
  identity->inode = st.stx_ino;
  // The filesystem reports in stx_mask whether it filled in the birth time; without that bit the
  // field must not be read as one.
  identity->born = (st.stx_mask & STATX_BTIME)
                       ? static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec
                       : 0;
  identity->size = st.stx_size;
  return true;
}

}  // namespace

bool identify(int fd, FileIdentity* identity) {
  return identify_at(fd, "", AT_EMPTY_PATH, identity);
}

bool identify(const std::string& path, FileIdentity* identity) {
  return identify_at(AT_FDCWD, path.c_str(), 0, identity);
}

}  // namespace platform

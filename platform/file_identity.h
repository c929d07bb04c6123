// Which file a descriptor or a path names, for as long as the file lives:
// its device, inode number and the inode's birth time. The number alone is
// not enough, since a filesystem hands the number of a deleted file to the
// next new one (a packet sent and removed, a new one made under its name).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t born = 0;  // birth time in nanoseconds; 0 where the filesystem keeps none
  uint64_t size = 0;  // the length it has now (not part of the identity)

  bool same_file(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && born == other.born;
  }
};

// False when the file cannot be looked at (for a path: also when missing).
bool identify(int fd, FileIdentity* identity);
bool identify(const std::string& path, FileIdentity* identity);

}  // namespace platform

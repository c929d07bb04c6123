/*
 * Keeps one extended attribute per inode; flags of 0 let a new note replace the old, and read
 * errors become length 0.
 */
#include "platform/file_note.h"

#include <sys/xattr.h>

namespace platform {

namespace {
const char kNoteName[] = "user.glomby";
}

bool set_file_note(int fd, const void* bytes, size_t count) {
  return fsetxattr(fd, kNoteName, bytes, count, 0) == 0;
}

size_t get_file_note(int fd, void* bytes, size_t capacity) {
  const ssize_t got = fgetxattr(fd, kNoteName, bytes, capacity);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace platform

// A few bytes kept with a file, in an extended attribute of its inode: they
// follow the file through renames, vanish with it, and need no file of
// their own beside it in a directory that other programs scan.
#pragma once
#include <cstddef>

namespace platform {

// Sets the note of the open file `fd`. False when the filesystem keeps no
// notes or refuses this one (then there is simply no note).
bool set_file_note(int fd, const void* bytes, size_t count);

// Reads the note of `fd` into `bytes`; returns its length, or 0 when there
// is none, it is longer than `capacity`, or it cannot be read.
size_t get_file_note(int fd, void* bytes, size_t capacity);

}  // namespace platform

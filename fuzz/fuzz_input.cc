/*
 * Puts the input into an anonymous memory file for the gateway's stream to read, and reports
 * failures by aborting, its own setup errors included.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

std::unique_ptr<platform::Stream> stream_over(const uint8_t* data, size_t size, bool text) {
  int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  check(fd >= 0, "memfd_create failed");
  size_t done = 0;
  while (done < size) {
    // A write may take fewer bytes than asked, hence the loop; the signed result lets the check
    // catch -1 before the cast.
    ssize_t n = write(fd, data + done, size - done);
    check(n > 0, "write to memfd failed");
    done += static_cast<size_t>(n);
  }
  // The writes left the offset at the end, where a reader would find nothing.
  check(lseek(fd, 0, SEEK_SET) == 0, "lseek on memfd failed");
  return std::make_unique<platform::Stream>(fd, text);
}

void silence_console() {
  // Text still buffered goes to the old output before the descriptor is replaced.
  fflush(stdout);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

void check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

}  // namespace fuzzing

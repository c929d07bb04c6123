/*
 * Puts the text into an anonymous in-memory file, rewinds it and runs the real reader over it, so
 * no test needs a file on disk. Only the reading itself is captured, and the filled run goes back
 * together with its console text.
 */
#include "tests/config/config_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "gateway/config/config_reader.h"
#include "platform/console.h"
#include "platform/stream.h"

namespace config_tests {

ReadResult read_text(const std::string& text) {
  int fd = memfd_create("config", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    throw std::runtime_error("memfd write");
  }
  platform::Stream stream(fd, true);
  ReadResult result;
  result.run = std::make_unique<glomby::Run>();
  testing::internal::CaptureStdout();
  glomby::read_config_from(*result.run, stream);
  // Flushed before the capture ends, so that buffered text still counts.
  platform::console_flush();
  result.console = testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace config_tests

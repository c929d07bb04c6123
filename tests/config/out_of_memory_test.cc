// An allocation that fails while the file is read ends the run with the
// design's message. The global operator new of this test program can be
// told to fail once; it behaves as the ordinary one otherwise.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "gateway/config/config_reader.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/console.h"
#include "platform/stream.h"

// GCC takes free() after an inlined operator new for a mismatch; here the
// pair is malloc and free on both sides.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Allocations still allowed before the one that fails; negative: none fails.
std::atomic<long> allocations_before_failure{-1};
}  // namespace

void* operator new(size_t size) {
  if (allocations_before_failure.load() >= 0 && allocations_before_failure.fetch_sub(1) == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(OutOfMemory, EndsTheRunWithNotEnoughMemory) {
  // Long texts, so that every copy needs the heap.
  const std::string text =
      "INBOUND /a/directory/name/longer/than/any/small/string\n"
      "SECHOI a.newsgroup.with.a.long.name /a/base/path/longer/than/small _ "
      "2:280/11.0@fidonet\n";
  // Whichever allocation fails, the end is the same.
  for (long failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    int fd = memfd_create("config", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    platform::Stream stream(fd, true);
    auto run = std::make_unique<glomby::Run>();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int exit_code = -1;
    allocations_before_failure = failing;
    try {
      glomby::read_config_from(*run, stream);
    } catch (const glomby::RunEnded& ended) {
      exit_code = ended.exit_code;
    }
    allocations_before_failure = -1;
    platform::console_flush();
    std::string console = testing::internal::GetCapturedStdout();
    std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(exit_code, 11);
    const std::string message = "\aNot Enough memory\n\r";
    ASSERT_GE(console.size(), message.size());
    EXPECT_EQ(console.substr(console.size() - message.size()), message);
    // No log file is named yet: the last log line goes to standard error.
    EXPECT_NE(log.find(" GLMB Not Enough Mem\r\n"), std::string::npos) << log;
  }
}

}  // namespace

// Opening ahead: what is handed over is the file, opened and locked; what
// is not the plain case (missing, held elsewhere) is left to the caller
// untouched; no more than the depth is held; a drop lets go of all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/open_ahead.h"
#include "tests/support/scratch.h"

namespace {

using testing_support::Scratch;

platform::OpenMode read_write() {
  platform::OpenMode mode;
  mode.read = mode.write = mode.create = true;  // create is not honoured ahead
  return mode;
}

// Whether some open file holds the lock of `path` (flock, as the opener
// takes it).
bool locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

bool comes_to_be_locked(const std::string& path) {
  for (int i = 0; i < 2000 && !locked(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return locked(path);
}

TEST(OpenAhead, HandsOverWhatItOpenedAndLeavesTheRestToTheCaller) {
  Scratch scratch;
  scratch.write("a", "first");
  scratch.write("held", "");
  scratch.write("c", "third");
  const int holder = open(scratch.path("held").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

  platform::OpenAhead ahead;
  ahead.begin({scratch.path("a"), scratch.path("missing"), scratch.path("held"), scratch.path("c")},
              read_write(), 4);
  ASSERT_TRUE(comes_to_be_locked(scratch.path("c")));

  const int a = ahead.take(scratch.path("a"));
  ASSERT_GE(a, 0);
  char bytes[5];
  EXPECT_EQ(pread(a, bytes, sizeof bytes, 0), 5);
  EXPECT_EQ(std::string(bytes, 5), "first");
  EXPECT_TRUE(locked(scratch.path("a")));  // still the caller's lock
  close(a);
  EXPECT_EQ(ahead.take(scratch.path("missing")), -1);
  EXPECT_FALSE(scratch.exists("missing"));  // made by nobody
  EXPECT_EQ(ahead.take(scratch.path("held")), -1);
  EXPECT_EQ(ahead.take(scratch.path("never listed")), -1);
  const int c = ahead.take(scratch.path("c"));
  EXPECT_GE(c, 0);
  EXPECT_EQ(ahead.take(scratch.path("c")), -1);  // handed over once
  close(c);
  close(holder);
}

TEST(OpenAhead, HoldsNoMoreThanItsDepthAndADropLetsGoOfAll) {
  Scratch scratch;
  std::vector<std::string> paths;
  for (const char* name : {"1", "2", "3", "4"}) {
    scratch.write(name, name);
    paths.push_back(scratch.path(name));
  }
  platform::OpenAhead ahead;
  ahead.begin(paths, read_write(), 2);
  ASSERT_TRUE(comes_to_be_locked(paths[1]));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(locked(paths[2]));  // two held: the third waits for room
  const int first = ahead.take(paths[0]);
  EXPECT_GE(first, 0);
  close(first);
  EXPECT_TRUE(comes_to_be_locked(paths[2]));
  EXPECT_FALSE(locked(paths[3]));

  ahead.drop();
  for (const std::string& path : paths) EXPECT_FALSE(locked(path));
  EXPECT_EQ(ahead.take(paths[1]), -1);  // dropped: the caller opens it

  // A caller that comes first takes the entry from the worker.
  ahead.begin(paths, read_write(), 1);
  ASSERT_TRUE(comes_to_be_locked(paths[0]));
  EXPECT_EQ(ahead.take(paths[1]), -1);
  const int taken = ahead.take(paths[0]);
  EXPECT_GE(taken, 0);
  close(taken);
  EXPECT_TRUE(comes_to_be_locked(paths[2]));
  EXPECT_FALSE(locked(paths[1]));
}

}  // namespace

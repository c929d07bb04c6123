// The maker of new files: it makes what is missing, never touches what
// exists, and hands back what it made that nobody took; what it made and
// is left unused goes only while empty and held by nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_maker.h"
#include "tests/support/scratch.h"

namespace {

using testing_support::Scratch;

// The maker works in the order it was asked: once the last file asked for
// is there, every earlier one has been dealt with.
bool comes_to(Scratch& scratch, const std::string& name) {
  for (int i = 0; i < 2000 && !scratch.exists(name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return scratch.exists(name);
}

TEST(FileMaker, MakesWhatIsMissingAndHandsBackWhatNobodyTook) {
  Scratch scratch;
  scratch.write("kept", "held bytes");
  platform::FileMaker maker;
  maker.make(scratch.path("kept"));
  maker.make(scratch.path("gone/x"));  // no such directory
  maker.make(scratch.path("taken"));
  maker.make(scratch.path("left"));
  ASSERT_TRUE(comes_to(scratch, "left"));
  maker.taken(scratch.path("taken"));
  EXPECT_EQ(scratch.read("kept"), "held bytes");
  EXPECT_TRUE(scratch.exists("taken"));
  EXPECT_EQ(scratch.read("left"), "");
  EXPECT_EQ(maker.stop(), std::vector<std::string>{scratch.path("left")});
  maker.make(scratch.path("after"));  // stopped: nothing more is made
  EXPECT_FALSE(scratch.exists("after"));
}

TEST(FileMaker, RemovesWhatIsLeftOnlyWhileEmptyAndFree) {
  Scratch scratch;
  scratch.write("empty", "");
  scratch.write("written", "a message");
  scratch.write("held", "");
  const int holder = open(scratch.path("held").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  for (const char* name : {"empty", "written", "held"}) platform::remove_if_unused(scratch.path(name));
  close(holder);
  EXPECT_FALSE(scratch.exists("empty"));
  EXPECT_TRUE(scratch.exists("written"));
  EXPECT_TRUE(scratch.exists("held"));
}

}  // namespace

// The gathered frames: whatever the sizes of the pieces appended, their
// bytes reach the file in order, one piece after another, where the
// write-back puts them, and what is allocated stays within twice what is
// held.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <string>

#include "gateway/squish/frame_blocks.h"
#include "tests/support/scratch.h"

namespace {

using glomby::FrameBlocks;

TEST(FrameBlocks, WritesEveryPieceInOrderAtTheOffset) {
  testing_support::Scratch scratch;
  // Small ones, one that starts a block of its own, one past the largest
  // block, small ones again.
  const size_t sizes[] = {300, 1, 4000, 700, FrameBlocks::kLargestBlock + 5, 2, 9000, 0, 64};
  FrameBlocks frames;
  std::string expected;
  char fill = 'a';
  for (size_t size : sizes) {
    uint8_t* at = frames.append(size);
    memset(at, fill, size);
    expected.append(size, fill);
    ++fill;
    EXPECT_EQ(frames.size(), expected.size());
    EXPECT_LE(frames.allocated(), 2 * frames.size() + FrameBlocks::kLargestBlock);
  }
  scratch.write("base.sqd", "HEADER");
  const int fd = open(scratch.path("base.sqd").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  platform::Stream stream(fd, false);
  ASSERT_TRUE(frames.write_at(stream, 6));
  ASSERT_TRUE(stream.close());
  EXPECT_TRUE(scratch.read("base.sqd") == "HEADER" + expected);
  frames.clear();
  EXPECT_EQ(frames.size(), 0u);
  EXPECT_EQ(frames.allocated(), 0u);
}

}  // namespace

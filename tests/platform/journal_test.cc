// The commit journal on a real file: what a reader finds after whole and
// torn writes.
#include "platform/journal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/support/scratch.h"

namespace {

using platform::JournalContents;
using platform::JournalWriter;
using platform::kJournalRecordsStart;
using platform::kJournalSlotSize;

// Runs one journal writer against a real scratch file and reads the file back through the same
// descriptor after each step. Googletest builds a new fixture per test, so each test starts from
// an empty file. Damage is made by changing or cutting bytes directly, behind the writer's back.
class JournalTest : public testing::Test {
 protected:
  void SetUp() override {
    fd_ = open(scratch_.path("j").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd_, 0);
  }
  // Runs even when the open in SetUp failed; close(-1) then merely returns an error.
  void TearDown() override { close(fd_); }

  void add(JournalWriter& w, uint64_t window, const std::string& text) {
    w.add(window, text.data(), text.size());
  }
  // A failed assertion here returns from this helper only; the test itself goes on.
  void commit(JournalWriter& w, uint64_t window, const std::string& text) {
    ASSERT_TRUE(w.commit(window, text.data(), text.size()));
  }
  JournalContents read() {
    JournalContents c;
    EXPECT_TRUE(platform::read_journal(fd_, &c));
    return c;
  }
  // The uncommitted records as "window:payload" texts.
  std::vector<std::string> uncommitted() {
    std::vector<std::string> out;
    for (const auto& r : read().uncommitted)
      out.push_back(std::to_string(r.window) + ":" + std::string(r.payload.begin(), r.payload.end()));
    return out;
  }
  void flip_byte(uint64_t at) {
    uint8_t b;
    ASSERT_EQ(pread(fd_, &b, 1, static_cast<off_t>(at)), 1);
    // Flipping one bit changes the byte whatever it held, so the damage never depends on the
    // payload.
    b ^= 0x40;
    ASSERT_EQ(pwrite(fd_, &b, 1, static_cast<off_t>(at)), 1);
  }
  uint64_t size() { return static_cast<uint64_t>(lseek(fd_, 0, SEEK_END)); }

  testing_support::Scratch scratch_;
  int fd_ = -1;
};

TEST_F(JournalTest, AnEmptyFileHoldsNoCommitAndNoRecords) {
  JournalContents c = read();
  EXPECT_EQ(c.committed, 0u);
  EXPECT_TRUE(c.uncommitted.empty());
}

TEST_F(JournalTest, OnlyRecordsOfWindowsAfterTheLastCommitAreUncommitted) {
  JournalWriter w(fd_);
  add(w, 1, "a");
  add(w, 1, "b");
  ASSERT_TRUE(w.sync());
  EXPECT_EQ(uncommitted(), (std::vector<std::string>{"1:a", "1:b"}));
  commit(w, 1, "done 1");
  // The next window overlaps the commit of the one before: its records are
  // written before that commit and must outlive it.
  add(w, 2, "c");
  ASSERT_TRUE(w.sync());
  add(w, 3, "d");
  ASSERT_TRUE(w.sync());
  commit(w, 2, "done 2");
  JournalContents c = read();
  EXPECT_EQ(c.committed, 2u);
  EXPECT_EQ(std::string(c.commit.begin(), c.commit.end()), "done 2");
  // Window 3 was written before commit 2, yet stays: it is the window number that counts, not the
  // order of writing.
  EXPECT_EQ(uncommitted(), (std::vector<std::string>{"3:d"}));
}

TEST_F(JournalTest, OnceAllIsCommittedTheRecordsBeginAgainAndOlderOnesStayHidden) {
  JournalWriter w(fd_);
  add(w, 1, std::string(500, 'x'));
  add(w, 1, std::string(500, 'y'));
  ASSERT_TRUE(w.sync());
  commit(w, 1, "");
  const uint64_t grown = size();
  add(w, 2, "short");
  ASSERT_TRUE(w.sync());
  // The two old records take 2 * (16 + 500 + 4) = 1040 bytes and the new one 25, so remains of the
  // old ones still follow it.
  EXPECT_EQ(size(), grown);  // written over the old records, not after them
  EXPECT_EQ(uncommitted(), (std::vector<std::string>{"2:short"}));
  commit(w, 2, "");
  EXPECT_EQ(uncommitted(), std::vector<std::string>{});
}

TEST_F(JournalTest, ATornRecordEndsTheRecords) {
  JournalWriter w(fd_);
  add(w, 1, "first");
  add(w, 1, "second");
  add(w, 1, "third");
  ASSERT_TRUE(w.sync());
  // Each record: 16 bytes before its payload, 4 after.
  flip_byte(kJournalRecordsStart + (16 + 5 + 4) + 16 + 2);  // inside "second"
  EXPECT_EQ(uncommitted(), std::vector<std::string>{"1:first"});
  // Ten bytes cannot hold even the 16 that precede a payload, so "first" is lost too.
  ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(kJournalRecordsStart + 10)), 0);
  EXPECT_EQ(uncommitted(), std::vector<std::string>{});
}

TEST_F(JournalTest, ATornCommitLeavesTheOneBeforeIt) {
  JournalWriter w(fd_);
  commit(w, 1, "one");   // slot 0
  commit(w, 2, "two");   // slot 1
  add(w, 3, "r");
  ASSERT_TRUE(w.sync());
  flip_byte(kJournalSlotSize + 17);
  JournalContents c = read();
  EXPECT_EQ(c.committed, 1u);
  EXPECT_EQ(std::string(c.commit.begin(), c.commit.end()), "one");
  // With commit 2 unreadable the last commit is 1, and window 3 still comes after it.
  EXPECT_EQ(c.uncommitted.size(), 1u);
  commit(w, 3, "three");  // slot 0 again, over the older commit
  c = read();
  EXPECT_EQ(c.committed, 3u);
  EXPECT_EQ(std::string(c.commit.begin(), c.commit.end()), "three");
}

TEST_F(JournalTest, ACommitTooLargeForItsSlotIsRefused) {
  JournalWriter w(fd_);
  std::string big(platform::kJournalCommitMax + 1, 'z');
  EXPECT_FALSE(w.commit(1, big.data(), big.size()));
  std::string fits(platform::kJournalCommitMax, 'z');
  // The limit itself is allowed, and the refused attempt does not keep window 1 from being
  // committed.
  EXPECT_TRUE(w.commit(1, fits.data(), fits.size()));
  EXPECT_EQ(read().commit.size(), fits.size());
}

}  // namespace

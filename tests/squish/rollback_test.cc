// Undoing an uncommitted write-back of a base: what a crash can leave of
// it is cut back to the base as it was; what another program has changed
// since stays untouched.
#include "gateway/squish/squish_rollback.h"

#include <gtest/gtest.h>

#include <functional>

#include "gateway/run/journal_records.h"
#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

using glomby::OutputMark;
using glomby::RollbackOutcome;

// The full contents of both files of a base, so that a state can be kept, altered and compared as
// a whole.
struct Files {
  std::string data, index;
};

Files files_of(const Gateway& g) { return {g.read("bases/comp.sqd"), g.read("bases/comp.sqi")}; }

void put_files(const Gateway& g, const Files& f) {
  g.write("bases/comp.sqd", f.data);
  g.write("bases/comp.sqi", f.index);
}

Article titled(const char* subject) {
  Article a;
  a.subject = subject;
  return a;
}

// Writes the lowest byte first: 5 becomes 05 00 00 00. The four bytes must already exist, as the
// string is not made longer.
void put_le32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A base of two messages (`before`), then a third bag's write-back
// (`after`), with the journal's mark of it.
struct Scene {
  Gateway g;
  Files before, after;
  OutputMark mark;

  // The order matters: the marks are taken between the two runs, while the files are still as they
  // were before the write-back to be undone. The sizes and header after it can be filled in only
  // once the second run is over.
  Scene() {
    g.configure(g.area_line("comp.test", "comp"));
    g.add_bag("1.bag", {Article{}, Article{}});
    g.run();
    before = files_of(g);
    mark.kind = glomby::OutputKind::squish_base;
    mark.path = g.base("comp") + ".sqd";
    mark.index_path = g.base("comp") + ".sqi";
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and so cannot be
    // used in a constructor.
    EXPECT_TRUE(glomby::mark_file(mark.path, &mark.data));
    EXPECT_TRUE(glomby::mark_file(mark.index_path, &mark.index));
    // The first 256 bytes are the base header; the one before and the one after the write-back are
    // both kept in the mark.
    mark.head_before.assign(before.data.begin(), before.data.begin() + 256);
    g.add_bag("2.bag", {titled("Third"), titled("Fourth")});
    g.run();
    after = files_of(g);
    mark.data.after = after.data.size();
    mark.index.after = after.index.size();
    mark.head_after.assign(after.data.begin(), after.data.begin() + 256);
  }
};

// One state found on disk and what the rollback must make of it.
struct Case {
  const char* what;
  // Makes what lies on disk at the next start out of the base before and
  // after the write-back.
  std::function<Files(const Files& before, const Files& after)> left;
  RollbackOutcome outcome;
  // When set, both files must equal those before the write-back; when not, they must stay exactly
  // as they were found.
  bool to_before;  // else untouched
  // Expected only where the write-back is there in full although another program has changed the
  // base since.
  bool ours_whole = false;
};

TEST(SquishRollback, CutsBackOnlyWhatTheWriteBackLeft) {
  const Case cases[] = {
      {"the whole write-back", [](const Files&, const Files& a) { return a; },
       RollbackOutcome::rolled_back, true},
      {"frames and link, old header, no index",
       [](const Files& b, const Files& a) {
         // All the new frames are there, but the header is put back to the old one, which still
         // tells of two messages.
         Files f{a.data, b.index};
         f.data.replace(0, 256, b.data.substr(0, 256));
         return f;
       },
       RollbackOutcome::rolled_back, true},
      {"part of the frames, nothing else",
       [](const Files& b, const Files& a) {
         // Only the first 100 bytes behind the old end are there, less than one frame; header and
         // index are still the old ones.
         return Files{b.data + a.data.substr(b.data.size(), 100), b.index};
       },
       RollbackOutcome::rolled_back, true},
      {"the new header and half an index record",
       [](const Files& b, const Files& a) {
         // Six bytes are half of a 12-byte index record, so the index ends in the middle of one.
         return Files{a.data, b.index + a.index.substr(b.index.size(), 6)};
       },
       RollbackOutcome::rolled_back, true},
      {"nothing of it", [](const Files& b, const Files&) { return b; }, RollbackOutcome::as_before,
       true},
      {"a message appended by another program after the whole write-back",
       [](const Files&, const Files& a) {
         Files f = a;
         f.data += std::string(300, 'o');
         // Offset 4 holds the number of messages. The write-back brought it from 2 to 4, and the
         // other program's message makes it 5, so the header is neither of the two in the mark.
         put_le32(f.data, 4, 5);
         f.index += std::string(12, 'i');
         return f;
       },
       RollbackOutcome::changed_by_other, false, true},
      {"another program's header over a part of the write-back",
       [](const Files& b, const Files& a) {
         Files f{b.data + a.data.substr(b.data.size(), 100), b.index};
         // A count of 3 fits neither the 2 before the write-back nor the 4 after it, so the header
         // must come from someone else.
         put_le32(f.data, 4, 3);
         return f;
       },
       RollbackOutcome::changed_by_other, false},
      {"a base cut shorter than it was",
       [](const Files& b, const Files&) { return Files{b.data.substr(0, 300), b.index}; },
       RollbackOutcome::changed_by_other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case, since both the rollback and the run after it change the files.
    Scene s;
    const Files left = c.left(s.before, s.after);
    put_files(s.g, left);
    const glomby::RollbackResult result = glomby::roll_back_base(s.mark);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.ours_whole, c.ours_whole);
    const Files now = files_of(s.g);
    const Files& expected = c.to_before ? s.before : left;
    // Compares inside EXPECT_TRUE so that a mismatch prints the two sizes and not the whole binary
    // contents.
    EXPECT_TRUE(now.data == expected.data) << now.data.size() << " " << expected.data.size();
    EXPECT_EQ(now.index, expected.index);
    if (c.to_before) {
      // Written to as usual afterwards: the next message follows the second.
      s.g.add_bag("3.bag", {titled("Next")});
      s.g.run();
      testing_support::SquishBase base = read_sound_base(s.g.base("comp"));
      // Two messages from before and the new one; a count of five would mean that the undone ones
      // were still there.
      ASSERT_EQ(base.messages.size(), 3u);
      EXPECT_EQ(base.messages[2].subject, "Next");
    }
  }
}

// The new file has the very bytes of the whole write-back, a state that is rolled back in the test
// above. Only the identity of the file differs, so contents and sizes alone cannot decide.
TEST(SquishRollback, LeavesABaseThatIsNoLongerTheSameFile) {
  Scene s;
  // Another program rewrote the base: a new file under the old name.
  const std::string copy = s.g.base("comp") + ".new";
  testing_support::write_file(copy, s.after.data);
  // The rename puts another file in place of the marked one, where writing to the old path would
  // have kept the same file.
  ASSERT_EQ(rename(copy.c_str(), s.mark.path.c_str()), 0);
  EXPECT_EQ(glomby::roll_back_base(s.mark).outcome, RollbackOutcome::changed_by_other);
  EXPECT_EQ(files_of(s.g).data, s.after.data);
}

TEST(SquishRollback, WaitsForABaseThatAnotherProgramHolds) {
  Scene s;
  // Taken after the scene is built, as its runs need to write to the base themselves. The rollback
  // then reports that the base is busy and changes nothing.
  testing_support::LockHolder holder(s.mark.path);
  EXPECT_EQ(glomby::roll_back_base(s.mark).outcome, RollbackOutcome::busy);
  EXPECT_EQ(files_of(s.g).data, s.after.data);
}

}  // namespace
}  // namespace squish_tests

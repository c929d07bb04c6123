// A base made by the gateway: the bytes of the header, the frames and the
// index after the first messages, and bases that exist already.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

using testing_support::le16;
using testing_support::le32;

// Folds ASCII letters only; bytes from 0x80 up pass through unchanged. The tests use it to work
// out the name the header of a new base must hold.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The search is tied to position 0, so only a line that begins with the word counts, not one that
// has it further on.
bool any_repair(const std::vector<std::string>& log) {
  for (const std::string& line : log)
    if (line.rfind("Repaired ", 0) == 0) return true;
  return false;
}

// Checks the files byte by byte at fixed offsets instead of through the reader, so a mistake that
// writer and reader might share would still show.
TEST(NewBase, FirstMessageGivesHeaderFrameAndIndex) {
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  Article a;
  g.add_bag("0001.bag", {a});
  ASSERT_EQ(g.run().exit_code, 20);

  const std::string data = g.read("bases/comp.sqd");
  const std::string index = g.read("bases/comp.sqi");
  const std::string text = message_text(a);
  // 256 bytes of base header, then 266 of frame header (28) and message header (238), then the
  // text and its closing NUL.
  ASSERT_EQ(data.size(), 256 + 266 + text.size() + 1);
  ASSERT_EQ(index.size(), 12u);

  // Base header.
  EXPECT_EQ(le16(data, 0), 256);
  EXPECT_EQ(le16(data, 2), 0);
  EXPECT_EQ(le32(data, 4), 1u);   // messages
  EXPECT_EQ(le32(data, 8), 1u);   // highest number
  EXPECT_EQ(le32(data, 12), 0u);  // to skip
  EXPECT_EQ(le32(data, 16), 1u);  // high-water mark
  EXPECT_EQ(le32(data, 20), 2u);  // next unique id
  const std::string name = upper(g.base("comp"));
  ASSERT_LT(name.size(), 80u);
  // The name field takes 80 bytes and is filled up with NULs; the check before it keeps the fill
  // length from wrapping below zero.
  EXPECT_EQ(data.substr(24, 80), name + std::string(80 - name.size(), '\0'));
  EXPECT_EQ(le32(data, 104), 256u);  // first frame
  // With a single frame, the first and the last are the same one, right behind the base header.
  EXPECT_EQ(le32(data, 108), 256u);  // last frame
  EXPECT_EQ(le32(data, 112), 0u);
  EXPECT_EQ(le32(data, 116), 0u);
  EXPECT_EQ(le32(data, 120), data.size());  // end of file
  EXPECT_EQ(le32(data, 124), 0u);
  EXPECT_EQ(le16(data, 128), 0);
  EXPECT_EQ(le16(data, 130), 28);
  EXPECT_EQ(data.substr(132, 124), std::string(124, '\0'));

  // Frame header.
  const uint32_t length = 238 + static_cast<uint32_t>(text.size()) + 1;
  // The frame starts at 256, so its fields lie at 256 plus their offset in the frame header.
  EXPECT_EQ(data.substr(256, 4), std::string("\x53\x44\xAE\xAF", 4));
  EXPECT_EQ(le32(data, 260), 0u);  // next
  EXPECT_EQ(le32(data, 264), 0u);  // previous
  // The length leaves out the 28 bytes of the frame header: a text of 100 bytes gives 238 + 100 +
  // 1 = 339. Both length fields hold the same value, as a new frame has no spare room.
  EXPECT_EQ(le32(data, 268), length);
  EXPECT_EQ(le32(data, 272), length);
  EXPECT_EQ(le32(data, 276), 0u);
  EXPECT_EQ(le32(data, 280), 0u);  // frame type and reserved

  // Message header and text.
  const size_t x = 256 + 28;
  EXPECT_EQ(le32(data, x), 0x00010100u);
  const std::string from = "Jane Roe <jroe@example.org>";
  EXPECT_EQ(data.substr(x + 4, 36), from + std::string(36 - from.size(), '\0'));
  EXPECT_EQ(data.substr(x + 40, 36), "All" + std::string(33, '\0'));
  EXPECT_EQ(data.substr(x + 76, 72), "Hello" + std::string(67, '\0'));
  EXPECT_EQ(data.substr(x + 148, 16), std::string(16, '\0'));  // 0:0/0.0 both ways
  // The packed DOS form of the date string checked below: (1994 - 1980) << 9 | 8 << 5 | 1 =
  // 0x1D01.
  EXPECT_EQ(le16(data, x + 164), 0x1D01);
  // The time 12:34:56 packed the same way, seconds in steps of two: 12 << 11 | 34 << 5 | 28 =
  // 0x645C.
  EXPECT_EQ(le16(data, x + 166), 0x645C);
  EXPECT_EQ(data.substr(x + 172, 46), std::string(46, '\0'));
  EXPECT_EQ(data.substr(x + 218, 20), std::string("01 Aug 94  12:34:56") + '\0');
  // Taken up to the end of the file, so this also shows that nothing follows the closing NUL.
  EXPECT_EQ(data.substr(x + 238), text + '\0');

  // Index record.
  EXPECT_EQ(le32(index, 0), 256u);
  EXPECT_EQ(le32(index, 4), 1u);
  EXPECT_EQ(le32(index, 8), 0x682Cu);  // hash of "All"

  read_sound_base(g.base("comp"));
  EXPECT_FALSE(g.bag_exists("0001.bag"));
}

// Follows the links in both directions, first for two messages of one run, then for a third that a
// later run adds.
TEST(NewBase, LaterMessagesAreLinkedInOneRunAndAcrossRuns) {
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  Article first, second, third;
  second.subject = "Second";
  second.body = "A longer body for the second message\n";
  third.subject = "Third";
  g.add_bag("0001.bag", {first, second});
  ASSERT_EQ(g.run().exit_code, 20);

  std::string data = g.read("bases/comp.sqd");
  std::string index = g.read("bases/comp.sqi");
  // The second frame begins where the first one ends, which is the size the file would have with
  // one message.
  const uint32_t second_at = 256 + 266 + static_cast<uint32_t>(message_text(first).size()) + 1;
  // In a frame header the link to the next frame is at offset 4 and the one to the previous frame
  // at offset 8.
  EXPECT_EQ(le32(data, 256 + 4), second_at);  // first frame's next
  EXPECT_EQ(le32(data, second_at + 4), 0u);
  EXPECT_EQ(le32(data, second_at + 8), 256u);  // second frame's previous
  EXPECT_EQ(le32(data, 108), second_at);
  EXPECT_EQ(le32(data, 4), 2u);
  EXPECT_EQ(le32(data, 20), 3u);
  ASSERT_EQ(index.size(), 24u);
  // Index records are 12 bytes each, so the second starts at 12 with its frame offset, and its
  // unique id follows at 16.
  EXPECT_EQ(le32(index, 12), second_at);
  EXPECT_EQ(le32(index, 16), 2u);

  // The next run finds the base and appends to it.
  g.add_bag("0002.bag", {third});
  ASSERT_EQ(g.run().exit_code, 20);
  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 3u);
  // The second frame must not have moved when the later run appended behind it.
  EXPECT_EQ(base.messages[1].frame_offset, second_at);
  EXPECT_EQ(base.messages[2].previous_frame, second_at);
  EXPECT_EQ(base.messages[2].subject, "Third");
  EXPECT_EQ(base.messages[2].unique_id, 3u);
  EXPECT_EQ(base.messages[1].text, message_text(second));
  EXPECT_EQ(base.next_unique_id, 4u);
  EXPECT_FALSE(any_repair(g.log()));
}

TEST(NewBase, LongBasePathIsCutInTheHeaderName) {
  Gateway g;
  const std::string name(70, 'n');
  g.configure(g.area_line("comp.test", name));
  g.add_bag("0001.bag", {Article{}});
  ASSERT_EQ(g.run().exit_code, 20);
  const std::string path = g.base(name);
  // Makes sure that the path really is too long for the field; otherwise the test would pass
  // without any cut.
  ASSERT_GT(path.size(), 79u);
  testing_support::SquishBase base = read_sound_base(path);
  // 79 characters are kept, since the last of the 80 bytes is needed for the closing NUL.
  EXPECT_EQ(base.name, upper(path).substr(0, 79));
  EXPECT_EQ(base.messages.size(), 1u);
}

// One state of the files before the run; the index is empty in each case.
struct ExistingCase {
  const char* what;
  std::string data;        // the .sqd before the run
  bool keeps_name;         // the header found is kept (else a new one is made)
};

TEST(NewBase, ExistingFilesAreTakenOver) {
  const ExistingCase cases[] = {
      {"empty base whose first frame reads 0",
       testing_support::squish_base_header(0, 0, 7, "OLD", 0, 0, 256), true},
      {"data file shorter than a header", "too short", false},
      {"empty data file", "", false},
  };
  for (const ExistingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Gateway g;
    g.configure(g.area_line("comp.test", "comp"));
    g.write("bases/comp.sqd", c.data);
    g.write("bases/comp.sqi", "");
    g.add_bag("0001.bag", {Article{}});
    ASSERT_EQ(g.run().exit_code, 20);
    testing_support::SquishBase base = read_sound_base(g.base("comp"));
    // Holds for the kept header too, though it said 0 before the run: the first message must set
    // it.
    EXPECT_EQ(base.first_frame, 256u);
    ASSERT_EQ(base.messages.size(), 1u);
    EXPECT_EQ(base.messages[0].frame_offset, 256u);
    EXPECT_EQ(base.name, c.keeps_name ? std::string("OLD") : upper(g.base("comp")));
    // A kept header goes on counting from its own next id, here 7, while a new one starts at 1.
    EXPECT_EQ(base.messages[0].unique_id, c.keeps_name ? 7u : 1u);
  }
}

}  // namespace
}  // namespace squish_tests

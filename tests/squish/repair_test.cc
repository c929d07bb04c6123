// A base left damaged by an interrupted run is repaired the first time a
// run opens it, with one log line, and then written to as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

using testing_support::put_le32;

// One kind of damage, applied to copies of the file contents in memory; the test then writes both
// back to disk.
struct Damage {
  const char* what;
  // Changes the data and index files of a sound base of two messages whose
  // second frame is at `second`.
  std::function<void(std::string& data, std::string& index, uint32_t second)> apply;
};

// Each case makes a sound base with one run, damages it, and lets a second run repair it and
// append to it.
TEST(Repair, DamagedBaseIsRepairedOnceAndWrittenTo) {
  const Damage damages[] = {
      {"bytes past the end-of-file offset and a short index",
       [](std::string& data, std::string& index, uint32_t) {
         // The junk lies behind the end that the header states, and the index keeps one record of
         // two.
         data += std::string(150, 'j');
         index.resize(12);
       }},
      {"a cut frame that the last frame links to",
       [](std::string& data, std::string&, uint32_t second) {
         // The end is taken before anything is appended, so the link set below points at the start
         // of the cut copy. Its 100 bytes are fewer than the 266 that the frame and message
         // headers need.
         uint32_t end = static_cast<uint32_t>(data.size());
         data += data.substr(second, 100);
         put_le32(data, second + 4, end);
       }},
      {"a next link past the end alone",
       [](std::string& data, std::string&, uint32_t second) {
         // Only the link is wrong here: no bytes are added, and it points 40 bytes behind the last
         // one.
         put_le32(data, second + 4, static_cast<uint32_t>(data.size()) + 40);
       }},
      {"an empty index", [](std::string&, std::string& index, uint32_t) { index.clear(); }},
      {"a surplus record and a cut one",
       [](std::string&, std::string& index, uint32_t) {
         // Leaves 24 + 12 + 5 = 41 bytes: two good records, a repeat of the second, and five bytes
         // of another.
         index += index.substr(12, 12) + index.substr(0, 5);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Gateway g;
    g.configure(g.area_line("comp.test", "comp") + g.area_line("comp.other", "other"));
    Article first, second;
    second.to = "Jane Roe";
    second.subject = "Second";
    g.add_bag("0001.bag", {first, second});
    ASSERT_EQ(g.run().exit_code, 20);
    const std::string sound_index = g.read("bases/comp.sqi");
    std::string data = g.read("bases/comp.sqd");
    std::string index = sound_index;
    // Offset 108 of the base header holds the last frame, which is the second of the two.
    const uint32_t second_at = testing_support::le32(data, 108);
    damage.apply(data, index, second_at);
    g.write("bases/comp.sqd", data);
    g.write("bases/comp.sqi", index);

    Article third, other, fourth;
    third.subject = "Third";
    other.group = "comp.other";
    fourth.subject = "Fourth";
    // The article for the other base stands between the two for the damaged one, so the run comes
    // back to that base after the repair and must not log it again.
    g.add_bag("0002.bag", {third, other, fourth});
    ASSERT_EQ(g.run().exit_code, 20);

    const std::string data_path = g.base("comp") + ".sqd";
    std::vector<std::string> log = g.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Repaired " + data_path), 1);
    testing_support::SquishBase base = read_sound_base(g.base("comp"));
    ASSERT_EQ(base.messages.size(), 4u);
    EXPECT_EQ(base.messages[1].to, "Jane Roe");
    EXPECT_EQ(base.messages[2].subject, "Third");
    EXPECT_EQ(base.messages[3].subject, "Fourth");
    EXPECT_EQ(base.messages[3].unique_id, 4u);
    // The first two records must be byte for byte those from before the damage, whether they were
    // kept or made anew.
    EXPECT_EQ(g.read("bases/comp.sqi").substr(0, 24), sound_index);
    read_sound_base(g.base("other"));
  }
}

}  // namespace
}  // namespace squish_tests

// Whether a message is marked scanned: only internotscanned together with
// the gateway bit of the area's mode leaves it unscanned.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

struct ScannedCase {
  const char* settings;  // configuration lines before the area line
  uint32_t attributes;
  uint32_t high_water;  // after two messages
};

TEST(Scanned, AttributesAndHighWaterMark) {
  const ScannedCase cases[] = {
      {"internotscanned\n", 0x00000100, 0},
      {"", 0x00010100, 2},
      {"internotscanned\nareamode 4\n", 0x00010100, 2},
      {"internotscanned\nareamode 0\n", 0x00010100, 2},
  };
  for (const ScannedCase& c : cases) {
    SCOPED_TRACE(c.settings);
    Gateway g;
    g.configure(c.settings + g.area_line("comp.test", "comp"));
    g.add_bag("0001.bag", {Article{}, Article{}});
    ASSERT_EQ(g.run().exit_code, 20);
    testing_support::SquishBase base = read_sound_base(g.base("comp"));
    ASSERT_EQ(base.messages.size(), 2u);
    EXPECT_EQ(base.messages[0].attributes, c.attributes);
    EXPECT_EQ(base.messages[1].attributes, c.attributes);
    EXPECT_EQ(base.high_water_mark, c.high_water);
  }
}

// An unscanned base keeps the high-water mark it had.
TEST(Scanned, UnscannedMessagesLeaveAnOldMarkAlone) {
  Gateway g;
  g.configure("internotscanned\n" + g.area_line("comp.test", "comp"));
  g.write("bases/comp.sqd", testing_support::squish_base_header(0, 0, 1, "X", 256, 0, 256));
  g.write("bases/comp.sqi", "");
  g.add_bag("0001.bag", {Article{}});
  ASSERT_EQ(g.run().exit_code, 20);
  g.configure(g.area_line("comp.test", "comp"));
  g.add_bag("0002.bag", {Article{}});
  ASSERT_EQ(g.run().exit_code, 20);
  g.configure("internotscanned\n" + g.area_line("comp.test", "comp"));
  g.add_bag("0003.bag", {Article{}});
  ASSERT_EQ(g.run().exit_code, 20);
  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.high_water_mark, 2u);
  EXPECT_EQ(base.messages[1].attributes, 0x00010100u);
  EXPECT_EQ(base.messages[2].attributes, 0x00000100u);
}

}  // namespace
}  // namespace squish_tests

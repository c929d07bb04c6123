// A base damaged in a way no interrupted write-back of ours leaves, at the
// places an append reads and writes, is refused with "Bad Squish base"
// before anything is written to it: the run ends with exit code 1, the bag
// and the base stay as they were. Appended to, such a base would lose the
// new message or an old one to the Squish programs that read it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

using testing_support::put_le32;

struct Damage {
  const char* what;
  // Changes the data file of a sound base of three messages.
  std::function<void(std::string& data)> apply;
};

TEST(DamagedBases, ABaseThatIsNeitherSoundNorRepairableIsRefused) {
  const Damage damages[] = {
      {"end-of-file offset 0", [](std::string& d) { put_le32(d, 120, 0); }},
      {"last frame at the first of three", [](std::string& d) { put_le32(d, 108, 256); }},
      {"first frame beyond the end",
       [](std::string& d) { put_le32(d, 104, static_cast<uint32_t>(d.size()) + 64); }},
      {"the second frame's next link beyond the end",
       [](std::string& d) {
         const uint32_t last = testing_support::le32(d, 108);
         const uint32_t second = testing_support::le32(d, last + 8);
         put_le32(d, second + 4, static_cast<uint32_t>(d.size()) + 64);
       }},
      {"a last frame cut in its middle",
       [](std::string& d) { d.resize(testing_support::le32(d, 108) + 100); }},
      {"a last frame longer than the file",
       [](std::string& d) { put_le32(d, testing_support::le32(d, 108) + 12, 100000); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Gateway g;
    g.configure(g.area_line("comp.test", "comp"));
    g.add_bag("0001.bag", {Article{}, Article{}, Article{}});
    ASSERT_EQ(g.run().exit_code, 20);
    std::string data = g.read("bases/comp.sqd");
    damage.apply(data);
    g.write("bases/comp.sqd", data);
    const std::string index = g.read("bases/comp.sqi");

    g.add_bag("0002.bag", {Article{}});
    EXPECT_EQ(g.run().exit_code, 1);
    ASSERT_FALSE(g.log().empty());
    EXPECT_EQ(g.log().back(), "Bad Squish base " + g.base("comp") + ".sqd");
    EXPECT_TRUE(g.bag_exists("0002.bag"));
    EXPECT_EQ(g.read("bases/comp.sqd"), data);
    EXPECT_EQ(g.read("bases/comp.sqi"), index);
  }
}

}  // namespace
}  // namespace squish_tests

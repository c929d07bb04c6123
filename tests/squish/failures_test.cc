// Runs that cannot write a base: a failed write, a base held by another
// program, a base whose last frame lies beyond its end. Each keeps the bag.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

TEST(Failures, FailedWriteKeepsBagAndBaseUpToLastMessage) {
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  Article first, second;
  second.subject = "Too big";
  for (int i = 0; i < 30; ++i) second.body += std::string(100, 'y') + "\n";
  g.add_bag("0001.bag", {first, second});
  testing_support::ProgramOptions options;
  options.file_size_limit = 256 + 266 + message_text(first).size() + 1 + 100;
  g.run(options);

  const std::string data_path = g.base("comp") + ".sqd";
  ASSERT_FALSE(g.log().empty());
  EXPECT_EQ(g.log().back(), "Can't write " + data_path);
  EXPECT_TRUE(g.bag_exists("0001.bag"));
  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].text, message_text(first));

  // Without the limit the bag is delivered again onto the sound base.
  ASSERT_EQ(g.run().exit_code, 20);
  EXPECT_FALSE(g.bag_exists("0001.bag"));
  base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.messages[2].text, message_text(second));
  for (const std::string& line : g.log()) EXPECT_EQ(line.rfind("Repaired", 0), std::string::npos);
}

TEST(Failures, BaseHeldByAnotherProgram) {
  Gateway g;
  g.configure("shareretries 2\n" + g.area_line("comp.test", "comp"));
  g.add_bag("0001.bag", {Article{}});
  const std::string data_path = g.base("comp") + ".sqd";
  testing_support::LockHolder holder(data_path);
  testing_support::ProgramResult result = g.run();

  EXPECT_NE(result.out.find("Share retry #1 of 2 on " + data_path), std::string::npos)
      << result.out;
  ASSERT_FALSE(g.log().empty());
  EXPECT_EQ(g.log().back(), "Can't create " + data_path);
  EXPECT_TRUE(g.bag_exists("0001.bag"));
  EXPECT_EQ(g.read("bases/comp.sqd"), "");
}

struct BadCase {
  const char* what;
  uint32_t last_frame;
};

TEST(Failures, BadBaseIsLeftAloneWithExitCodeOne) {
  const BadCase cases[] = {
      {"last frame beyond the end", 5000},
      {"last frame header runs past the end", 590},
      {"last frame inside the base header", 100},
      {"last frame is no frame", 300},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Gateway g;
    g.configure(g.area_line("comp.test", "comp"));
    std::string data = testing_support::squish_base_header(1, 1, 2, "BAD", 256, c.last_frame, 600);
    data += std::string(600 - data.size(), 'z');
    g.write("bases/comp.sqd", data);
    const std::string index("\x00\x01\x00\x00\x01\x00\x00\x00\x2C\x68\x00\x00", 12);
    g.write("bases/comp.sqi", index);
    g.add_bag("0001.bag", {Article{}});

    EXPECT_EQ(g.run().exit_code, 1);
    ASSERT_FALSE(g.log().empty());
    EXPECT_EQ(g.log().back(), "Bad Squish base " + g.base("comp") + ".sqd");
    EXPECT_TRUE(g.bag_exists("0001.bag"));
    EXPECT_EQ(g.read("bases/comp.sqd"), data);
    EXPECT_EQ(g.read("bases/comp.sqi"), index);
  }
}

}  // namespace
}  // namespace squish_tests

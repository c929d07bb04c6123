// Runs that cannot write a base: a failed write, a base held by another
// program, a base whose last frame lies beyond its end. Each keeps the bag.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

// A base writes back what a bag gathered in one go, so a failed write
// takes back every message of it, not only the one that met the limit.
TEST(Failures, FailedWriteBackKeepsBagAndBaseUpToItsLastWriteBack) {
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  Article first, second, third;
  second.subject = "Fits";
  third.subject = "Too big";
  for (int i = 0; i < 30; ++i) third.body += std::string(100, 'y') + "\n";
  g.add_bag("0001.bag", {first});
  ASSERT_EQ(g.run().exit_code, 20);
  const std::string data_path = g.base("comp") + ".sqd";
  const std::string data_before = g.read("bases/comp.sqd");
  const std::string index_before = g.read("bases/comp.sqi");

  g.add_bag("0002.bag", {second, third});
  testing_support::ProgramOptions options;
  options.file_size_limit = data_before.size() + 266 + message_text(second).size() + 1 + 100;
  g.run(options);

  ASSERT_FALSE(g.log().empty());
  EXPECT_EQ(g.log().back(), "Can't write " + data_path);
  EXPECT_TRUE(g.bag_exists("0002.bag"));
  EXPECT_EQ(g.read("bases/comp.sqd"), data_before) << "the message that fitted is taken back too";
  EXPECT_EQ(g.read("bases/comp.sqi"), index_before);
  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].text, message_text(first));

  // Without the limit the bag is delivered again onto the sound base.
  ASSERT_EQ(g.run().exit_code, 20);
  EXPECT_FALSE(g.bag_exists("0002.bag"));
  base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.messages[1].text, message_text(second));
  EXPECT_EQ(base.messages[2].text, message_text(third));
  for (const std::string& line : g.log()) EXPECT_EQ(line.rfind("Repaired", 0), std::string::npos);
}

TEST(Failures, AFailedWriteBackLeavesTheBasesWrittenAfterItAsTheyWere) {
  // Both bases are written back at the end of the run, "big" first (it was
  // opened first); its write-back fails, and the one of "small" must then
  // not count as done either: the bag stays, and so both bases stay as
  // they were until a run without the limit delivers the bag once.
  Gateway g;
  g.configure(g.area_line("comp.big", "big") + g.area_line("comp.small", "small"));
  Article big_first, small_first;
  big_first.group = "comp.big";
  small_first.group = "comp.small";
  g.add_bag("0001.bag", {big_first, small_first});
  ASSERT_EQ(g.run().exit_code, 20);
  const std::string big_before = g.read("bases/big.sqd");
  const std::string small_before = g.read("bases/small.sqd");

  Article big, small;
  big.group = "comp.big";
  for (int i = 0; i < 30; ++i) big.body += std::string(100, 'y') + "\n";
  small.group = "comp.small";
  small.subject = "Small";
  g.add_bag("0002.bag", {big, small});
  testing_support::ProgramOptions options;
  options.file_size_limit = big_before.size() + 1000;
  g.run(options);

  ASSERT_FALSE(g.log().empty());
  EXPECT_EQ(g.log().back(), "Can't write " + g.base("big") + ".sqd");
  EXPECT_TRUE(g.bag_exists("0002.bag"));
  EXPECT_EQ(g.read("bases/big.sqd"), big_before);
  EXPECT_EQ(read_sound_base(g.base("small")).messages.size(), 1u);

  ASSERT_EQ(g.run().exit_code, 20);
  EXPECT_FALSE(g.bag_exists("0002.bag"));
  EXPECT_EQ(read_sound_base(g.base("big")).messages.size(), 2u);
  const testing_support::SquishBase small_after = read_sound_base(g.base("small"));
  ASSERT_EQ(small_after.messages.size(), 2u);
  EXPECT_EQ(small_after.messages[1].text, message_text(small));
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
  EXPECT_EQ(g.log().back(), "Can't create " + data_path + ": held by another program");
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

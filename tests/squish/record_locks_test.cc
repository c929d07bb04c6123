// A base shared with a Squish program that locks it the way the Linux
// Squish tools do (a record lock on the first byte of the data file): the
// run keeps out of a base while that program holds it, and keeps the
// program out while the run has the base open, so that their appends never
// mix.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/squish/squish_fixture.h"
#include "tests/support/peer_process.h"

namespace squish_tests {
namespace {

using testing_support::PeerProcess;

TEST(RecordLocks, ABaseHeldByASquishProgramIsLeftAlone) {
  Gateway g;
  g.configure("shareretries 1\n" + g.area_line("comp.test", "a"));
  g.add_bag("0001.bag", {Article{}});
  const std::string data = g.base("a") + ".sqd";
  {
    PeerProcess holder(SQUISH_APPENDER_PATH, {g.base("a"), "hold"});
    ASSERT_EQ(holder.read_line(), "locked");
    g.run();
    ASSERT_FALSE(g.log().empty());
    EXPECT_EQ(g.log().back(), "Can't create " + data + ": held by another program");
    EXPECT_TRUE(g.bag_exists("0001.bag"));
    EXPECT_EQ(g.read("bases/a.sqd"), "");
    EXPECT_EQ(holder.wait(), 0);
  }
  EXPECT_EQ(g.run().exit_code, 20);
  EXPECT_FALSE(g.bag_exists("0001.bag"));
  EXPECT_EQ(read_sound_base(g.base("a")).messages.size(), 1u);
}

TEST(RecordLocks, AppendsOfASquishProgramDuringTheRunStayWhole) {
  Gateway g;
  g.configure("shareretries 60\n" + g.area_line("comp.test", "a"));
  const unsigned kBags = 4;
  const unsigned kPerBag = 500;
  for (unsigned b = 0; b < kBags; ++b) {
    std::vector<Article> articles;
    for (unsigned k = 0; k < kPerBag; ++k) {
      Article article;
      article.body = "gated " + std::to_string(b * kPerBag + k) + "\n";
      articles.push_back(article);
    }
    g.add_bag("000" + std::to_string(b) + ".bag", articles);
  }
  PeerProcess appender(SQUISH_APPENDER_PATH, {g.base("a"), "append", "appended"});
  // The program appends before, during and after the run.
  ASSERT_EQ(appender.read_line(), "appended 1");
  EXPECT_EQ(g.run().exit_code, 20);
  appender.end_input();
  std::string line;
  for (std::string next; !(next = appender.read_line()).empty();) line = next;
  ASSERT_EQ(line.rfind("done ", 0), 0u) << line;
  const unsigned appended = static_cast<unsigned>(std::stoul(line.substr(5)));
  EXPECT_EQ(appender.wait(), 0);

  testing_support::SquishBase base = read_sound_base(g.base("a"));
  std::map<std::string, unsigned> seen;
  for (const testing_support::SquishMessage& m : base.messages) {
    size_t at = m.text.find("gated ");
    ++seen[at == std::string::npos ? m.text : m.text.substr(at, m.text.find('\r', at) - at)];
  }
  EXPECT_EQ(base.messages.size(), kBags * kPerBag + appended);
  for (unsigned n = 0; n < kBags * kPerBag; ++n)
    EXPECT_EQ(seen["gated " + std::to_string(n)], 1u) << n;
  for (unsigned n = 1; n <= appended; ++n)
    EXPECT_EQ(seen["appended " + std::to_string(n)], 1u) << n;
}

}  // namespace
}  // namespace squish_tests

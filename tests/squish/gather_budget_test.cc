// More gathered in one window than the gather budget holds: the base that
// gathered most is written back early, gathers on, and is written back
// again, perhaps more than once, before the window ends. Its frames must
// still make one chain, numbered on from each write-back to the next.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

TEST(GatherBudget, ABaseWrittenBackEarlyAndAgainStaysOneChain) {
  Gateway g;
  // Each article one message: parts as long as they may be.
  g.configure("BREAKLEN 0\n" + g.area_line("comp.a", "a") + g.area_line("comp.b", "b") +
              g.area_line("comp.c", "c"));
  // 24 MB in one bag, half of it to comp.a: past the budget comp.a holds
  // most, again and again.
  std::vector<Article> articles;
  for (int i = 0; i < 400; ++i) {
    Article a;
    a.group = i % 2 == 0 ? "comp.a" : i % 4 == 1 ? "comp.b" : "comp.c";
    a.subject = "Number " + std::to_string(i);
    const std::string line(59, static_cast<char>('a' + i % 26));
    for (int l = 0; l < 1000; ++l) a.body += line + "\n";
    articles.push_back(a);
  }
  g.add_bag("0001.bag", articles);
  ASSERT_EQ(g.run().exit_code, 20);
  EXPECT_FALSE(g.bag_exists("0001.bag"));

  const char* bases[] = {"a", "b", "c"};
  for (int area = 0; area < 3; ++area) {
    SCOPED_TRACE(bases[area]);
    testing_support::SquishBase base = read_sound_base(g.base(bases[area]));
    std::vector<const Article*> expected;
    for (size_t i = 0; i < articles.size(); ++i)
      if (articles[i].group == std::string("comp.") + bases[area]) expected.push_back(&articles[i]);
    ASSERT_EQ(base.messages.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(base.messages[k].subject, expected[k]->subject);
      EXPECT_EQ(base.messages[k].text, message_text(*expected[k]));
      EXPECT_EQ(base.messages[k].unique_id, static_cast<uint32_t>(k + 1));
    }
    EXPECT_EQ(base.highest_message, expected.size());
  }
}

}  // namespace
}  // namespace squish_tests

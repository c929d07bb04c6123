// Messages that go to two Squish areas in turn: each switch closes one base
// and opens the other, and both stay whole.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

TEST(AlternatingAreas, BothBasesStayConsistent) {
  Gateway g;
  g.configure(g.area_line("comp.a", "a") + g.area_line("comp.b", "b"));
  std::vector<Article> articles;
  for (int i = 0; i < 6; ++i) {
    Article a;
    a.group = i % 2 ? "comp.b" : "comp.a";
    a.subject = "Number " + std::to_string(i);
    a.body = std::string(static_cast<size_t>(10 + 40 * i), 'x') + "\n";
    articles.push_back(a);
  }
  // One article to both areas: written to b, then to a (groups are taken
  // from the last named).
  Article both;
  both.group = "comp.a,comp.b";
  both.subject = "Both";
  articles.push_back(both);
  g.add_bag("0001.bag", articles);
  ASSERT_EQ(g.run().exit_code, 20);

  for (int area = 0; area < 2; ++area) {
    SCOPED_TRACE(area);
    testing_support::SquishBase base = read_sound_base(g.base(area ? "b" : "a"));
    ASSERT_EQ(base.messages.size(), 4u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(base.messages[k].subject, "Number " + std::to_string(2 * k + area));
      EXPECT_EQ(base.messages[k].text, message_text(articles[2 * k + area]));
      EXPECT_EQ(base.messages[k].unique_id, static_cast<uint32_t>(k + 1));
    }
    EXPECT_EQ(base.messages[3].subject, "Both");
    EXPECT_EQ(base.high_water_mark, 4u);
  }
  for (const std::string& line : g.log()) EXPECT_EQ(line.rfind("Repaired", 0), std::string::npos);
}

}  // namespace
}  // namespace squish_tests

// One base named by two areas in different spellings ("." in the path, a
// symlinked directory) is one open base to the run: it is never opened
// twice, which would make the run wait for its own lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

TEST(BaseSpellings, OneBaseUnderTwoSpellingsIsOpenedOnce) {
  // Spellings of bases/a relative to the bases directory.
  for (const char* other : {"./a", "../link/a"}) {
    SCOPED_TRACE(other);
    Gateway g;
    ASSERT_EQ(symlink(g.base("").c_str(), (g.base("") + "../link").c_str()), 0);
    g.configure("shareretries 30\n" + g.area_line("comp.a", "a") + g.area_line("comp.b", other));
    std::vector<Article> articles;
    for (unsigned n = 0; n < 40; ++n) {
      Article article;
      article.group = n % 2 ? "comp.b" : "comp.a";
      article.subject = "Number " + std::to_string(n);
      articles.push_back(article);
    }
    g.add_bag("0001.bag", articles);
    testing_support::ProgramResult result = g.run();
    EXPECT_EQ(result.exit_code, 20);
    EXPECT_EQ(result.out.find("Share retry"), std::string::npos);
    testing_support::SquishBase base = read_sound_base(g.base("a"));
    ASSERT_EQ(base.messages.size(), 40u);
    for (unsigned n = 0; n < 40; ++n)
      EXPECT_EQ(base.messages[n].subject, "Number " + std::to_string(n));
  }
}

}  // namespace
}  // namespace squish_tests

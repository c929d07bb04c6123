// The index hash of the recipient: the Squish name hash, blind to the case
// of ASCII letters only.
#include <gtest/gtest.h>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

struct HashCase {
  const char* to;         // To line, empty for none
  const char* to_name;    // recipient stored
  uint32_t hash;
};

TEST(Hash, IndexHoldsTheHashOfTheRecipient) {
  const HashCase cases[] = {
      {"", "All", 0x682C},
      {"ALL", "ALL", 0x682C},
      {"aLl", "aLl", 0x682C},
      // Long enough for the top bits to fold back in.
      {"Jane Roe (Jane Roe)", "Jane Roe", 0x08478055},
      {"JANE ROE", "JANE ROE", 0x08478055},
      {"Jane Roe <jroe@example.org> long name", "Jane Roe <jroe@example.org> long na", 0x788EC071},
      {"JANE ROE <JROE@EXAMPLE.ORG> LONG NAME", "JANE ROE <JROE@EXAMPLE.ORG> LONG NA", 0x788EC071},
      // Bytes from 0x80 up are not letters: 0xC4 is not folded to 0xE4.
      {"\xC4rger", "\xC4rger", 0x00CB8DC2},
  };
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  std::vector<Article> articles;
  for (const HashCase& c : cases) {
    Article a;
    a.to = c.to;
    articles.push_back(a);
  }
  g.add_bag("0001.bag", articles);
  ASSERT_EQ(g.run().exit_code, 20);
  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].to_name);
    EXPECT_EQ(base.messages[i].to, cases[i].to_name);
    EXPECT_EQ(base.messages[i].to_hash, cases[i].hash);
  }
}

}  // namespace
}  // namespace squish_tests

// STATS: at the end of a run, the messages each link was sent and the
// groups that no area took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using testing_support::log_messages;
using testing_support::run_glomby;
using testing_support::Scratch;
using testing_support::small_article;

// Runs one fixed bag with `stats` put into the configuration and returns just the "Sent" and "No
// area" lines, in log order, so the order is tested too.
std::vector<std::string> run_with(const std::string& stats) {
  Scratch scratch;
  scratch.write("gate.cfg", "ADDRESS 2:5020/1\nINBOUND " + scratch.path("in") + "\nOUTBOUND " +
                                scratch.path("out") + "\nLOGFILE " + scratch.path("gate.log") +
                                "\n" + stats + "PECHOI comp.a x _ 2:5020/2 +2:5020/3.1\n" +
                                "PECHOI comp.b x _ 2:5020/2\n");
  std::string bag;
  for (const char* group :
       {"comp.a", "comp.a", "comp.b", "alt.x", "alt.x", "alt.x", "alt.y,alt.x", "alt.c", "alt.b",
        "alt.e", "alt.d", "comp.a,alt.f"})
    bag += small_article(group);
  scratch.write("in/1.bag", bag);
  EXPECT_EQ(run_glomby({scratch.path("gate.cfg")}).exit_code, 20);
  std::vector<std::string> log = log_messages(scratch.read("gate.log"));
  std::vector<std::string> tail;
  for (const std::string& line : log)
    if (line.rfind("Sent ", 0) == 0 || line.rfind("No area ", 0) == 0) tail.push_back(line);
  return tail;
}

TEST(Stats, PerLinkAndTheGroupsWithoutArea) {
  // Three articles name comp.a and one names comp.b: link 2 takes both areas, 3 + 1 = 4, and link
  // 3.1 takes comp.a alone, 3. The article for comp.a and alt.f found an area, so alt.f isn't
  // counted. Of the six groups left five are listed, by count and then by name, which leaves out
  // alt.y.
  EXPECT_EQ(run_with("STATS\n"),
            (std::vector<std::string>{
                "Sent 4 msgs to 2:5020/2.0", "Sent 3 msgs to 2:5020/3.1",
                "No area for 8 articles, 6 groups: alt.x (4), alt.b (1), alt.c (1), alt.d (1), "
                "alt.e (1)"}));
}

TEST(Stats, NoneWithoutTheKeyword) { EXPECT_EQ(run_with(""), std::vector<std::string>{}); }

}  // namespace

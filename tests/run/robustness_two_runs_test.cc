// Two runs at once on one inbound. Each bag is read by one of them only
// (the run that claims it; the other finds it gone and passes over it at
// once), and the two take turns on the bases and packets through the share
// retries: every article reaches each of its areas exactly once, and both
// runs end normally. The retries are set high enough that taking turns
// never runs out of them, however the two runs happen to interleave.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

struct TwoRunsCase {
  const char* name;
  FeedShape feed;
  // Start the second run only once the first has begun its first bag, so
  // that both write at the same time while the first reads its large bag.
  bool second_after_first_bag;
};

const TwoRunsCase kCases[] = {
    {"started together", {3000, 6, 0}, false},
    // The second run starts while the first reads its large bag.
    {"the second while the first reads a large bag", {1800, 6, 240000}, true},
};

// Waits until the log holds a line that begins with `prefix`.
bool await_log_line(const NewsSystem& system, const std::string& prefix) {
  for (int i = 0; i < 3000; ++i) {  // a guard against a hang, not a timing
    if (system.scratch.exists("gate.log")) {
      for (const std::string& line : system.log())
        if (line.rfind(prefix, 0) == 0) return true;
    }
    usleep(10 * 1000);
  }
  return false;
}

TEST(RobustnessTwoRuns, EveryArticleIsDeliveredOnce) {
  for (const TwoRunsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    NewsSystem system(standard_areas(), c.feed, "SHARERETRIES 10\n");
    pid_t first = system.start();
    if (c.second_after_first_bag) {
      ASSERT_TRUE(await_log_line(system, "Processing " + system.scratch.path("in/0000.bag")));
    }
    pid_t second = system.start();
    const int first_code = wait_for(first);
    const int second_code = wait_for(second);

    std::vector<std::string> log = system.log();
    unsigned normal = 0;
    for (const std::string& line : log) {
      normal += line == "Normal";
      for (const char* failure : {"Can't ", "Ick!", "Unable to open/create", "Bad Squish base"})
        EXPECT_NE(line.rfind(failure, 0), 0u) << line;
    }
    EXPECT_EQ(normal, 2u);
    EXPECT_TRUE(first_code == 20 || first_code == 10) << first_code;
    EXPECT_TRUE(second_code == 20 || second_code == 10) << second_code;
    if (c.second_after_first_bag) {
      // Both delivered: the runs really wrote at the same time.
      EXPECT_EQ(first_code, 20);
      EXPECT_EQ(second_code, 20);
    }
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace robustness

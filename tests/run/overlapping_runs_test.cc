// Runs started together, as a timer and a mailer event can start them: a
// bag another run holds is left to it at once, so three runs over many
// bags end in about the time one run takes, each article delivered once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The default of 60 retries: a run that waited for the bags of another
// would take a minute for each.
const FeedShape kFeed{2000, 100, 0};

TEST(OverlappingRuns, ThreeTogetherTakeAboutTheTimeOfOne) {
  // Also under a limit of 64 descriptors, where three packets may be open
  // for the four links: the runs then meet the flags of packets that
  // another has let go of but not yet written.
  for (uint64_t open_files : {uint64_t{0}, uint64_t{64}}) {
    SCOPED_TRACE("descriptor limit " + std::to_string(open_files));
    NewsSystem alone(standard_areas(), kFeed, "");
    Clock::time_point start = Clock::now();
    ASSERT_EQ(wait_for(alone.start(open_files)), 20);
    const double one = seconds_since(start);

    NewsSystem system(standard_areas(), kFeed, "");
    start = Clock::now();
    std::vector<pid_t> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(system.start(open_files));
    for (pid_t pid : runs) {
      const int code = wait_for(pid);
      EXPECT_TRUE(code == 10 || code == 20) << code;
    }
    const double three = seconds_since(start);
    EXPECT_LT(three, 2 * one + 15) << "one run alone: " << one << " s";
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace robustness

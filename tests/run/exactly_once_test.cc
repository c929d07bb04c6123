// Runs that stop before their end, each followed by a good run: every
// article ends up in each base and packet of its areas exactly once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

bool logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Half the feed goes out before the last area gets its first article.
const FeedShape kLateFeed{8000, 8, 0, 4000};

void expect_good_run(NewsSystem& system) {
  auto result = system.run();
  EXPECT_EQ(result.exit_code, 20) << result.err;
  ASSERT_FALSE(system.log().empty());
  EXPECT_EQ(system.log().back(), "Normal");
  EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
  EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
}

TEST(ExactlyOnce, AFatalStopHalfwayIsFollowedByExactlyOnce) {
  std::vector<AreaSpec> areas = standard_areas();
  areas.push_back({"rb.late", "late/late", {}});  // its directory is missing
  NewsSystem system(areas, kLateFeed, "SHARERETRIES 1\n");
  auto first = system.run();
  EXPECT_EQ(first.exit_code, 21) << first.err;
  ASSERT_FALSE(system.log().empty());
  EXPECT_EQ(system.log().back(),
            "Can't create " + system.base_path("late/late") + ".sqd: No such file or directory");
  EXPECT_FALSE(system.bags_left().empty());
  EXPECT_GT(system.output_bytes(), 0u);

  system.scratch.make_dir("bases/late");
  expect_good_run(system);
}

TEST(ExactlyOnce, ALinkBusyPastItsRetriesIsFollowedByExactlyOnce) {
  std::vector<AreaSpec> areas = standard_areas();
  areas.push_back({"rb.late", "", {"2:280/15.0@fidonet"}});
  NewsSystem system(areas, kLateFeed, "SHARERETRIES 2\n");
  const std::string flag = system.scratch.path("out/0118000f.bsy");
  {
    // A mailer in session with the node: a live process named in its flag.
    testing_support::LockHolder mailer(system.scratch.path("mailer.lock"));
    testing_support::write_file(flag, std::to_string(mailer.pid()) + "\n");
    auto first = system.run();
    EXPECT_EQ(first.exit_code, 21) << first.err;
    ASSERT_FALSE(system.log().empty());
    EXPECT_EQ(system.log().back(), "Ick!");
    EXPECT_FALSE(system.bags_left().empty());
  }
  ASSERT_EQ(remove(flag.c_str()), 0);  // the session has ended
  expect_good_run(system);
}

TEST(ExactlyOnce, ACrashDuringTheRollbackIsFollowedByExactlyOnce) {
  NewsSystem system(standard_areas(), {16000, 8, 3000}, "SHARERETRIES 30\n");
  ASSERT_TRUE(kill_at_output(system.start(), system, 4'000'000));
  const size_t lines_before = system.log().size();
  {
    // The rollback waits for a base that another program holds; the run
    // is killed while it waits, some outputs rolled back, others not.
    testing_support::LockHolder holder(system.base_path("alpha") + ".sqd");
    const pid_t pid = system.start();
    usleep(1'500'000);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it should still be waiting";
    kill(pid, SIGKILL);
    wait_for(pid);
  }
  const std::vector<std::string> log = system.log();
  ASSERT_GT(log.size(), lines_before);
  for (size_t i = lines_before; i < log.size(); ++i)
    EXPECT_NE(log[i].rfind("Processing ", 0), 0u) << "killed before any bag: " << log[i];
  expect_good_run(system);
  EXPECT_TRUE(logged(system.log(), "Rolled back " + system.base_path("alpha") + ".sqd"));
}

}  // namespace
}  // namespace robustness

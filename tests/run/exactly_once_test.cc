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
#include "tests/support/peer_process.h"
#include "tests/support/squish_reader.h"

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
  const std::string packet = system.packet_path("2:280/11.0@fidonet");
  const std::string flag = packet.substr(0, packet.size() - 4) + ".bsy";
  {
    // The rollback waits for a packet whose node a mailer holds; the run is
    // killed while it waits, some outputs rolled back, others not.
    testing_support::LockHolder mailer(system.scratch.path("mailer.lock"));
    testing_support::write_file(flag, std::to_string(mailer.pid()) + "\n");
    const pid_t pid = system.start();
    usleep(1'500'000);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it should still be waiting";
    kill(pid, SIGKILL);
    wait_for(pid);
  }
  ASSERT_EQ(remove(flag.c_str()), 0);  // the session has ended
  const std::vector<std::string> log = system.log();
  ASSERT_GT(log.size(), lines_before);
  for (size_t i = lines_before; i < log.size(); ++i)
    EXPECT_NE(log[i].rfind("Processing ", 0), 0u) << "killed before any bag: " << log[i];
  expect_good_run(system);
  EXPECT_TRUE(logged(system.log(), "Rolled back " + packet));
}

// A bag whose first deliveries were committed inside it is read on from
// there after a kill, not from its start. The run is slowed by a mailer
// holding the first link's node for a while, so that a commit comes inside
// the bag, and held by one holding the second link's node until the kill.
TEST(ExactlyOnce, ABagCommittedInPartIsReadOnWhereItsDeliveriesEnd) {
  const std::vector<AreaSpec> areas = {{"rb.one", "", {"2:280/11.0@fidonet"}},
                                       {"rb.two", "", {"2:280/12.0@fidonet"}}};
  NewsSystem system(areas, {40, 1, 0, 20}, "SHARERETRIES 30\n");
  const std::string first_flag = system.scratch.path("out/0118000b.bsy");
  const std::string second_flag = system.scratch.path("out/0118000c.bsy");
  {
    testing_support::LockHolder mailer(system.scratch.path("mailer.lock"));
    testing_support::write_file(first_flag, std::to_string(mailer.pid()) + "\n");
    testing_support::write_file(second_flag, std::to_string(mailer.pid()) + "\n");
    const pid_t pid = system.start();
    usleep(1'500'000);
    ASSERT_EQ(remove(first_flag.c_str()), 0);
    usleep(2'000'000);  // on through the first link's articles to the second's
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it should be waiting for the second link";
    kill(pid, SIGKILL);
    wait_for(pid);
  }
  ASSERT_EQ(remove(second_flag.c_str()), 0);
  expect_good_run(system);
  bool read_on = false;
  for (const std::string& line : system.log())
    read_on |= line.rfind("Reading on " + system.scratch.path("in/"), 0) == 0 &&
               line.find(" from byte 0") == std::string::npos;
  EXPECT_TRUE(read_on) << "the bag should be read on, not from its start";
}

// Between the crash and the next run a Squish program appends to a base,
// locking it as the Squish programs of Linux do.
TEST(ExactlyOnce, AMessageAppendedAfterACrashStaysAndOurArticlesComeAtMostOnce) {
  NewsSystem system(standard_areas(), {16000, 8, 3000}, "SHARERETRIES 2\n");
  ASSERT_TRUE(kill_at_output(system.start(), system, 4'000'000));
  const std::string text = "Appended by a Squish program";
  {
    testing_support::PeerProcess appender(SQUISH_APPENDER_PATH,
                                          {system.base_path("alpha"), "append", text});
    ASSERT_EQ(appender.read_line(), "appended 1");
    EXPECT_EQ(appender.wait(), 0);
  }
  auto result = system.run();
  EXPECT_EQ(result.exit_code, 20) << result.err;
  EXPECT_EQ(system.log().back(), "Normal");

  const testing_support::SquishBase alpha = testing_support::read_squish_base(system.base_path("alpha"));
  EXPECT_EQ(alpha.faults, std::vector<std::string>{});
  unsigned theirs = 0;
  for (const testing_support::SquishMessage& m : alpha.messages) theirs += m.text == text + " 1";
  EXPECT_EQ(theirs, 1u);
  // At most once everywhere; everywhere but that base, exactly once.
  EXPECT_EQ(system.faults({.exactly_once = true, .complete = false}), std::vector<std::string>{});
  std::vector<std::string> elsewhere;
  for (const std::string& fault : system.faults({.exactly_once = true}))
    if (fault.rfind("base alpha", 0) != 0) elsewhere.push_back(fault);
  EXPECT_EQ(elsewhere, std::vector<std::string>{});
}

}  // namespace
}  // namespace robustness

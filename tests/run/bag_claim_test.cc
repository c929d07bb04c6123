// A bag is claimed before it is read (renamed to a name of the run's own),
// so that a bag renamed over its old name meanwhile is a new bag: it stays
// for the next run instead of being deleted unread. Claims that a killed
// run left are taken up by the next run; those of a run still at work are
// left alone.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::ProgramResult;
using testing_support::rnews;
using testing_support::Scratch;

std::string article(const std::string& body) {
  return rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: comp.a\nSubject: Claims\n"
               "Date: Mon, 2 Aug 1993 14:22:05 GMT\n\n" +
               body + "\n");
}

// The texts of the base's messages, their last line each.
std::vector<std::string> delivered(const std::string& base) {
  std::vector<std::string> texts;
  testing_support::SquishBase read = testing_support::read_squish_base(base);
  for (const std::string& fault : read.faults) ADD_FAILURE() << fault;
  for (const testing_support::SquishMessage& m : read.messages) {
    std::string text = m.text;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    texts.push_back(text.substr(text.rfind('\r') + 1));
  }
  return texts;
}

class BagClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.make_dir("in");
    scratch.make_dir("bases");
    scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nSHARERETRIES 30\nINBOUND " +
                                  scratch.path("in") + "\nLOGFILE " + scratch.path("gate.log") +
                                  "\nSECHOI comp.a " + scratch.path("bases/a") + " _ ]\n");
  }
  ProgramResult run() { return testing_support::run_glomby({scratch.path("gate.cfg")}); }

  Scratch scratch;
};

// The run is held inside the bag: the base it delivers to is held by another
// program until the new bag has been renamed over the name of the one read.
TEST_F(BagClaimTest, ABagRenamedOverTheOneReadStays) {
  scratch.write("in/x.bag", article("old"));
  scratch.write("new.bag", article("new"));
  auto holder = std::make_unique<testing_support::LockHolder>(scratch.path("bases/a.sqd"));
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, scratch.path("in/x.bag").c_str(), IN_OPEN), 0);

  ProgramResult result;
  std::thread glomby([&] { result = run(); });
  // The first open of the old bag is the run's: it reads it, and then
  // waits for the base.
  pollfd opened{watch, POLLIN, 0};
  const bool seen = poll(&opened, 1, 60 * 1000) == 1;
  close(watch);
  if (seen) {
    EXPECT_EQ(rename(scratch.path("new.bag").c_str(), scratch.path("in/x.bag").c_str()), 0);
  }
  holder.reset();
  glomby.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(result.exit_code, 20);
  ASSERT_TRUE(scratch.exists("in/x.bag"));
  EXPECT_EQ(scratch.read("in/x.bag"), article("new"));
  EXPECT_EQ(testing_support::bags_in(scratch.path("in")), std::vector<std::string>{"x.bag"});
  EXPECT_EQ(delivered(scratch.path("bases/a")), std::vector<std::string>{"old"});

  EXPECT_EQ(run().exit_code, 20);
  EXPECT_EQ(testing_support::bags_in(scratch.path("in")), std::vector<std::string>{});
  EXPECT_EQ(delivered(scratch.path("bases/a")), (std::vector<std::string>{"old", "new"}));
}

TEST_F(BagClaimTest, ClaimsOfKilledRunsAreTakenUpAndThoseOfLiveRunsLeft) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead_claim = ".glomby-" + std::to_string(gone) + "-1-b.bag";
  const std::string live_claim = ".glomby-" + std::to_string(getpid()) + "-1-c.bag";
  scratch.write("in/a.bag", article("a"));
  scratch.write("in/" + dead_claim, article("b"));
  scratch.write("in/" + live_claim, article("c"));

  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 20);
  EXPECT_NE(result.out.find("Processing Mailbag b.bag"), std::string::npos);
  EXPECT_EQ(testing_support::bags_in(scratch.path("in")), std::vector<std::string>{live_claim});
  EXPECT_EQ(delivered(scratch.path("bases/a")), (std::vector<std::string>{"a", "b"}));
}

// A run that stops on a fault keeps its bags under their own names.
TEST_F(BagClaimTest, AStoppedRunGivesItsBagsTheirNamesBack) {
  scratch.write("in/a.bag", article("a"));
  {
    testing_support::LockHolder holder(scratch.path("bases/a.sqi"));
    scratch.write("gate.cfg", scratch.read("gate.cfg") + "SHARERETRIES 1\n");
    run();
  }
  EXPECT_EQ(testing_support::bags_in(scratch.path("in")), std::vector<std::string>{"a.bag"});
}

// Also the bags after the one in hand, claimed ahead of their turn (and,
// when compressed, decompressing): here the stop comes in the first bag,
// at its first delivery to a link whose node a mailer holds.
TEST_F(BagClaimTest, AStoppedRunGivesTheBagsTakenAheadTheirNamesBack) {
  scratch.make_dir("out");
  scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nSHARERETRIES 1\nINBOUND " +
                                scratch.path("in") + "\nOUTBOUND " + scratch.path("out") +
                                "\nLOGFILE " + scratch.path("gate.log") +
                                "\nPECHOI comp.a x _ 2:280/11.0@fidonet\n");
  scratch.write("in/a.bag", article("a"));
  for (const char* name : {"b", "c"}) {
    scratch.write("plain.tmp", article(name));
    ProgramResult gzip = testing_support::run_program("/usr/bin/gzip", {"-c", scratch.path("plain.tmp")});
    ASSERT_EQ(gzip.exit_code, 0) << gzip.err;
    scratch.write(std::string("in/") + name + ".bag", "#! gunbatch\n" + gzip.out);
  }
  {
    testing_support::LockHolder mailer(scratch.path("mailer.lock"));
    scratch.write("out/0118000b.bsy", std::to_string(mailer.pid()) + "\n");
    EXPECT_EQ(run().exit_code, 11);
  }
  const std::vector<std::string> log = testing_support::log_messages(scratch.read("gate.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), "Processing " + scratch.path("in/a.bag")), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "Processing " + scratch.path("in/b.bag")), log.end());
  EXPECT_EQ(testing_support::bags_in(scratch.path("in")),
            (std::vector<std::string>{"a.bag", "b.bag", "c.bag"}));
}

}  // namespace

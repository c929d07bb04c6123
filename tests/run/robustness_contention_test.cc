// Files held by a real second process (an flock held by a child) while a
// run wants them, with the share retries at 2. A held bag gets one attempt
// and is left for a later run. The other files get two attempts a second
// apart: held through both, a base or packet ends the run with its bag kept
// and the file untouched, and a log loses its lines but no delivery; let
// go after the first attempt, each is taken on the second and the run
// delivers everything.
//
// Covered elsewhere: a held bag beside a free one and a held log without
// deliveries (run_test.cc), a held data file (squish/failures_test.cc),
// a held packet and busy flags (packets/busy_flag_test.cc), a held
// configuration (config/glomby_config_test.cc).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

using testing_support::LockHolder;
using testing_support::ProgramResult;

enum class Outcome {
  bag_left,   // "Unable to Open Packet!", the bag stays, the run goes on
  run_stops,  // the run ends with `last_lines`, its bag kept, the file unchanged
  log_lost,   // the log keeps its content; every article is delivered
  delivered,  // taken on the second attempt: the run delivers everything
};

struct HeldCase {
  const char* name;
  const char* file;  // under the scratch directory
  bool let_go_after_first_attempt;
  Outcome outcome;
};

const HeldCase kCases[] = {
    {"bag", "in/0000.bag", false, Outcome::bag_left},
    {"data file", "bases/alpha.sqd", true, Outcome::delivered},
    {"index", "bases/alpha.sqi", false, Outcome::run_stops},
    {"index, let go", "bases/alpha.sqi", true, Outcome::delivered},
    {"packet, let go", "out/0118000b.OUT", true, Outcome::delivered},
    {"log", "gate.log", false, Outcome::log_lost},
    {"log, let go", "gate.log", true, Outcome::delivered},
};

const AreaSpec kArea{"rb.alpha", "alpha", {"2:280/11.0@fidonet"}};

// Runs glomby while `holder` holds `path`, counting the opens of `path`;
// when `let_go` is set the holder is let go once the run has closed the
// file again after its first open, i.e. after a failed attempt. Letting go
// at the open itself would race with the lock the run takes right after it.
ProgramResult run_while_held(NewsSystem& system, const std::string& path,
                             std::unique_ptr<LockHolder> holder, bool let_go, unsigned* opens) {
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    ADD_FAILURE() << "no watch on " << path;
    return {};
  }
  ProgramResult result;
  std::atomic<bool> done{false};
  std::thread glomby([&] {
    result = system.run();
    done = true;
  });
  *opens = 0;
  bool closed_after_open = false;
  for (bool last = false; !last;) {
    last = done;  // one more read after the run has ended
    pollfd ready{watch, POLLIN, 0};
    poll(&ready, 1, 50);
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(events + at);
        if (event->mask & IN_OPEN) ++*opens;
        if ((event->mask & IN_CLOSE) && *opens > 0) closed_after_open = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (let_go && closed_after_open) holder.reset();
  }
  glomby.join();
  close(watch);
  return result;
}

TEST(RobustnessContention, HeldFilesAreRetriedAndNothingIsLost) {
  for (const HeldCase& c : kCases) {
    SCOPED_TRACE(c.name);
    NewsSystem system({kArea}, {20, 2, 0}, "SHARERETRIES 2\n");
    // An earlier run leaves the base, the packet and the log to be held.
    ASSERT_EQ(system.run().exit_code, 20);
    system.write_inbound();
    const std::string path = system.scratch.path(c.file);
    const std::string before = system.scratch.read(c.file);

    unsigned opens = 0;
    ProgramResult result =
        run_while_held(system, path, std::make_unique<LockHolder>(path),
                       c.let_go_after_first_attempt, &opens);
    std::vector<std::string> log = system.log();
    ASSERT_FALSE(log.empty());

    switch (c.outcome) {
      case Outcome::bag_left:
        EXPECT_EQ(opens, 1u);
        EXPECT_NE(result.out.find("Processing Mailbag 0000.bag\n\rUnable to Open Packet!"),
                  std::string::npos);
        EXPECT_EQ(log.back(), "Normal");
        EXPECT_EQ(system.bags_left(), std::vector<std::string>{"0000.bag"});
        break;
      case Outcome::run_stops:
        EXPECT_EQ(opens, 2u);
        EXPECT_NE(result.out.find("Share retry #1 of 2 on " + path), std::string::npos);
        EXPECT_EQ(log.back(), "Can't create " + path + ": held by another program");
        EXPECT_EQ(system.bags_left(), (std::vector<std::string>{"0000.bag", "0001.bag"}));
        break;
      case Outcome::log_lost:
        EXPECT_EQ(result.exit_code, 20);
        EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
        EXPECT_EQ(system.faults({}), std::vector<std::string>{});
        break;
      case Outcome::delivered:
        EXPECT_GE(opens, 2u);
        EXPECT_EQ(result.exit_code, 20);
        EXPECT_EQ(log.back(), "Normal");
        if (std::string(c.file).rfind("bases/", 0) == 0) {
          EXPECT_NE(result.out.find("Share retry #1 of 2 on " + path), std::string::npos);
        }
        EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
        EXPECT_EQ(system.faults({}), std::vector<std::string>{});
        break;
    }
    if (c.outcome == Outcome::run_stops || c.outcome == Outcome::log_lost) {
      EXPECT_EQ(system.scratch.read(c.file), before) << "a held file is never written";
    }

    // Nothing held: whatever was left is delivered now.
    ProgramResult later = system.run();
    EXPECT_EQ(system.log().back(), "Normal");
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    EXPECT_EQ(system.faults({}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace robustness

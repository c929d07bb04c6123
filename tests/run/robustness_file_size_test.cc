// A file that cannot grow (RLIMIT_FSIZE) on each kind of output. A failed
// write to a base or a packet ends the run with "Can't write " and the
// path, keeps the bag that was being read and leaves the output readable;
// a later run without the limit delivers every article, exactly once when
// the commit journal could be written (at least once, as logged, when the
// limit kept even the journal from being made). A log that cannot grow
// loses lines only: the run goes on and delivers everything.
//
// The limit holds for every file the run writes, so each case lets one
// file reach it first: the only growing output of its area (a base without
// links, or the packet of an area's single link) with a limit above what
// the log grows to, or a log that starts close to it. An index can never be the first: each of its 12-byte
// records follows a frame of at least 267 bytes in its own data file. So
// the index meets the limit while it is rebuilt (the data file is only
// read then), and a plain append to the index is made to fail on a full
// device instead of a limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

using testing_support::ProgramOptions;
using testing_support::read_file;

enum class Prepare {
  nothing,
  short_index,           // an earlier run's base, its index cut to 50 records
  index_on_full_device,  // the index is /dev/full
  log_near_limit,        // the log is `log_room` bytes short of the limit
};

struct LimitCase {
  const char* name;
  std::vector<AreaSpec> areas;
  uint64_t limit;  // 0: none
  Prepare prepare;
  const char* failing;  // the file that cannot be written, under the scratch; "" for the log
  uint64_t log_room = 0;
  bool fastlogs = false;
  unsigned articles = 600;  // of the feed
};

// The commit journal is the first file to meet a limit below its size (two
// commit slots of 64 KiB, then its records): its failure is logged and
// delivery falls back to at least once. Above this limit the journal is
// whole, and a failed write is followed by exactly once.
constexpr uint64_t kPastTheJournal = 150000;

const AreaSpec kBaseOnly{"rb.gamma", "gamma", {}};
AreaSpec packets_for(const char* link) { return {"rb.delta", "", {link}}; }

constexpr uint64_t kLogLimit = 1 << 20;  // far above every other output of the feed

std::vector<LimitCase> cases() {
  return {
      {"data, second frame", {kBaseOnly}, 1000, Prepare::nothing, "bases/gamma.sqd"},
      {"data, within the first bag", {kBaseOnly}, 40000, Prepare::nothing, "bases/gamma.sqd"},
      {"data, in the last bag", {kBaseOnly}, 200000, Prepare::nothing, "bases/gamma.sqd"},
      {"index, rebuilt to 200 records", {kBaseOnly}, 12 * 200, Prepare::short_index,
       "bases/gamma.sqi"},
      {"index, rebuilt to 500 records", {kBaseOnly}, 12 * 500 + 5, Prepare::short_index,
       "bases/gamma.sqi"},
      {"index, appended to on a full device", {kBaseOnly}, 0, Prepare::index_on_full_device,
       "bases/gamma.sqi"},
      {"data, past the journal", {kBaseOnly}, kPastTheJournal, Prepare::nothing,
       "bases/gamma.sqd"},
      {"2.2 packet, third message", {packets_for("2:280/11.0@fidonet")}, 1000,
       Prepare::nothing, "out/0118000b.OUT"},
      {"2.2 packet, later", {packets_for("2:280/11.0@fidonet")}, 60000, Prepare::nothing,
       "out/0118000b.OUT"},
      {"2+ packet", {packets_for("+2:280/12.0@fidonet")}, 30001, Prepare::nothing,
       "out/0118000c.OUT"},
      {"stoneage packet", {packets_for("S2:280/13.0@fidonet")}, 100000, Prepare::nothing,
       "out/0118000d.OUT"},
      {"ASCII packet, early", {packets_for("*2:280/14.0@fidonet")}, 1000,
       Prepare::nothing, "out/0118000e.3UT"},
      {"ASCII packet, later", {packets_for("*2:280/14.0@fidonet")}, 70000, Prepare::nothing,
       "out/0118000e.3UT"},
      {"2.2 packet, past the journal", {packets_for("2:280/11.0@fidonet")}, kPastTheJournal,
       Prepare::nothing, "out/0118000b.OUT", 0, false, 2000},
      {"2+ packet, past the journal", {packets_for("+2:280/12.0@fidonet")}, kPastTheJournal,
       Prepare::nothing, "out/0118000c.OUT", 0, false, 2000},
      {"stoneage packet, past the journal", {packets_for("S2:280/13.0@fidonet")},
       kPastTheJournal, Prepare::nothing, "out/0118000d.OUT", 0, false, 2000},
      {"ASCII packet, past the journal", {packets_for("*2:280/14.0@fidonet")}, kPastTheJournal,
       Prepare::nothing, "out/0118000e.3UT", 0, false, 2000},
      {"log, its first line", standard_areas(), kLogLimit, Prepare::log_near_limit, "", 10},
      {"log, after some lines", standard_areas(), kLogLimit, Prepare::log_near_limit, "", 300},
      {"fast log, its first line", standard_areas(), kLogLimit, Prepare::log_near_limit, "", 10,
       true},
      {"fast log, after some lines", standard_areas(), kLogLimit, Prepare::log_near_limit, "",
       300, true},
  };
}

uint64_t size_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The bag named by the last "Processing" line of the log.
std::string bag_being_read(const std::vector<std::string>& log) {
  for (auto line = log.rbegin(); line != log.rend(); ++line)
    if (line->rfind("Processing ", 0) == 0) return line->substr(line->rfind('/') + 1);
  return "";
}

TEST(RobustnessFileSize, AFileThatCannotGrowLosesNoArticle) {
  for (const LimitCase& c : cases()) {
    SCOPED_TRACE(c.name);
    NewsSystem system(c.areas, FeedShape{c.articles, 3, 0},
                      std::string("SHARERETRIES 1\n") + (c.fastlogs ? "FASTLOGS\n" : ""));
    const std::string failing = system.scratch.path(c.failing);
    std::string old_log;
    switch (c.prepare) {
      case Prepare::nothing:
        break;
      case Prepare::short_index: {
        ASSERT_EQ(system.run().exit_code, 20);
        ASSERT_EQ(truncate(failing.c_str(), 12 * 50), 0);
        system.write_inbound();
        break;
      }
      case Prepare::index_on_full_device:
        ASSERT_EQ(symlink("/dev/full", failing.c_str()), 0);
        break;
      case Prepare::log_near_limit: {
        const std::string line = "  01 Jan 00:00:00 GLMB an older line\r\n";
        while (old_log.size() + line.size() <= c.limit - c.log_room) old_log += line;
        old_log += std::string(c.limit - c.log_room - old_log.size(), 'x');
        system.scratch.write("gate.log", old_log);
        break;
      }
    }

    ProgramOptions limited;
    limited.file_size_limit = c.limit;
    auto result = system.run(limited);
    std::vector<std::string> log = system.log();
    ASSERT_FALSE(log.empty());

    if (c.prepare == Prepare::log_near_limit) {
      EXPECT_EQ(result.exit_code, 20);
      const std::string now = system.scratch.read("gate.log");
      EXPECT_EQ(now.substr(0, old_log.size()), old_log) << "the log is never cut";
      EXPECT_LE(now.size(), c.limit);
      EXPECT_NE(log.back(), "Normal") << "the limit was not met";
      EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
      EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
      continue;
    }

    EXPECT_EQ(log.back(), "Can't write " + failing);
    const std::string bag = bag_being_read(log);
    ASSERT_FALSE(bag.empty());
    EXPECT_TRUE(system.scratch.exists("in/" + bag)) << bag << " was being read";
    if (c.limit) {
      EXPECT_LE(size_of(failing), c.limit);
    }
    if (c.prepare == Prepare::index_on_full_device) unlink(failing.c_str());
    if (c.prepare == Prepare::nothing || c.prepare == Prepare::index_on_full_device) {
      // What is on disk reads back whole up to its last complete message;
      // the articles after it come with the later run.
      EXPECT_EQ(system.faults({.exactly_once = false, .complete = false}),
                std::vector<std::string>{});
    }

    const bool journal_failed = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("Can't write ", 0) == 0 && line.find(".journal: ") != std::string::npos;
    });
    if (c.limit >= kPastTheJournal) {
      EXPECT_FALSE(journal_failed);
    }

    auto later = system.run();
    EXPECT_EQ(later.exit_code, 20);
    EXPECT_EQ(system.log().back(), "Normal");
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    // An earlier run of the same inbound delivered every article once already.
    const bool redelivered = c.prepare == Prepare::short_index;
    EXPECT_EQ(system.faults({.exactly_once = !journal_failed && !redelivered}),
              std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace robustness

// The configuration as the real glomby reads it: console texts, the open
// of the file and its retries, and settings that change what a run does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using testing_support::list_dir;
using testing_support::log_messages;
using testing_support::LockHolder;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::rnews;
using testing_support::run_glomby;
using testing_support::Scratch;

// config_console cuts the output between this banner and kSummary. Both texts hold their line
// breaks, so these never count as text of the configuration.
const char kBooting[] = "-- Booting up\n\r";
const char kSummary[] = " \n\r-- Logging info";

// What the run wrote between the banner and the summary.
std::string config_console(const std::string& out) {
  // If a marker is missing or they come in the wrong order, the whole output comes back in angle
  // brackets. No expected text looks like that, so the comparison fails and shows what was really
  // written.
  size_t start = out.find(kBooting);
  size_t end = out.find(kSummary);
  if (start == std::string::npos || end == std::string::npos || end < start) return "<" + out + ">";
  // sizeof counts the terminating NUL as well: the banner has 15 characters, sizeof gives 16.
  start += sizeof kBooting - 1;
  return out.substr(start, end - start);
}

// Each test gets its own scratch directory with an empty "in" and "out", the names its
// configurations use for INBOUND and OUTBOUND.
class GlombyConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.make_dir("in");
    scratch.make_dir("out");
  }
  // Starts glomby inside the scratch directory, so that gate.cfg and the relative names in it are
  // found there. Returns only when the program has ended.
  ProgramResult run() {
    ProgramOptions options;
    options.cwd = scratch.dir();
    return run_glomby({"gate.cfg"}, options);
  }
  // Needs a configuration with "LOGFILE gate.log"; under another name the log would not be found
  // here.
  std::vector<std::string> log() { return log_messages(scratch.read("gate.log")); }

  Scratch scratch;
};

TEST_F(GlombyConfig, ConsoleTextsWhileTheFileIsRead) {
  struct Case {
    const char* name;
    std::string config;
    std::string console;
    std::vector<std::string> log;
  };
  // FASTLOGS and the comment line add no console text. An area name is padded to 20 columns and
  // followed by a blank, and the line ends in a bare carriage return. In the second case the bad
  // address is told on the console and in the log, the replaced break length only on the console,
  // and the stray words and the missing address only in the log.
  const Case cases[] = {
      {"every keyword with a console text",
       "; gateway\nADDRESS 9:999/1.0@fidonet\nINBOUND in\nOUTBOUND out\nLOGFILE gate.log\n"
       "BREAKLEN 63000\nSHARERETRIES 3\nFASTLOGS\n"
       "SECHOI comp.lang.c msgs/clangc _ ]\nPECHOI alt.test x ALT.TEST ]\n",
       "Parsing address\n\rGetting Inbound Directory\n\rGetting Outbound Direcotory\n\r"
       "Getting Log Filename\n\rGetting Break Length\n\rGetting Share Retries\n\r"
       "comp.lang.c          msgs/clangc\ralt.test             \r",
       {"GLOMBY(gate.cfg)", "Normal"}},
      {"a bad address, a stray word, breaklen 0 and no own address",
       "ADDRESS 2:280/x.0\nINBOUND in\nLOGFILE gate.log\nBREAKLEN 0\nMSGDIR m\n",
       "Parsing address\n\rLine 1 of the configuration: bad address \"2:280/x.0\" skipped\n\r"
       "Getting Inbound Directory\n\r"
       "Getting Log Filename\n\rGetting Break Length\n\rBreak Length 0 taken as 64509\n\r",
       {"GLOMBY(gate.cfg)", "Line 1 of the configuration: bad address \"2:280/x.0\" skipped",
        "2 words of the configuration are no keyword, the first on line 5 (see glomby --check)",
        "No address configured", "Normal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so a log left by the case before must not get into this one's
    // comparison.
    std::remove(scratch.path("gate.log").c_str());
    scratch.write("gate.cfg", c.config);
    ProgramResult result = run();
    // The inbound directory is empty here and the run ends with 10; the run that imports an
    // article, further down, ends with 20.
    EXPECT_EQ(result.exit_code, 10);
    EXPECT_EQ(config_console(result.out), c.console);
    EXPECT_EQ(log(), c.log);
  }
}

// Not found is final: no retry notice, no wait.
TEST_F(GlombyConfig, AMissingFileIsNotRetried) {
  // No test step has written gate.cfg, so the open finds nothing. The message must reach both
  // outputs: with "\n\r" on the console, and with the program's name in front and a plain line
  // feed on standard error.
  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out.find("Share problem"), std::string::npos);
  EXPECT_NE(result.out.find("Can't open configfile \"gate.cfg\": No such file or directory\n\r"),
            std::string::npos);
  EXPECT_EQ(result.err, "glomby: Can't open configfile \"gate.cfg\": No such file or directory\n");
}

// The file held by another program is retried once a second; here the
// holder lets go once glomby has tried twice, and the run goes on.
TEST_F(GlombyConfig, AHeldFileIsRetriedUntilItIsFree) {
  scratch.write("gate.cfg", "ADDRESS 9:999/1.0@x\nINBOUND in\nLOGFILE gate.log\n");
  auto holder = std::make_unique<LockHolder>(scratch.path("gate.cfg"));
  // The watch is set after the file is written and the holder is made, but before glomby starts,
  // so the count begins with glomby's first try.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, scratch.path("gate.cfg").c_str(), IN_OPEN), 0);

  ProgramResult result;
  // run() blocks until glomby ends, so it gets its own thread while this one counts the opens. The
  // result may be read only after the join.
  std::thread glomby([&] { result = run(); });
  int opens = 0;
  while (opens < 2) {
    pollfd ready{watch, POLLIN, 0};
    // Only a guard against a hang: glomby tries again within a second.
    if (poll(&ready, 1, 60000) != 1) break;
    // One read can return several events, and each is read in place as an inotify_event, hence the
    // alignment.
    alignas(inotify_event) char events[4096];
    ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(events + at);
      if (event->mask & IN_OPEN) ++opens;
      // An event is followed by len bytes of name, so the step to the next one is the header plus
      // that length. If the read fails, n is -1 and the loop does not run.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // The file must be let go before the join; the other way round it would stay held through all of
  // glomby's tries.
  holder.reset();
  glomby.join();
  close(watch);

  // The loop is left early only when poll does not report an event, and then the count is below
  // two and this fails.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(result.exit_code, 10);
  // Retries are numbered from 1, and the notice must come before the first keyword's text, since
  // nothing can be read while the file is held. The log says nothing of the retry.
  size_t notice = result.out.find("Share problem, retry #1\n\r");
  ASSERT_NE(notice, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("retry #0"), std::string::npos);
  EXPECT_LT(notice, result.out.find("Parsing address\n\r"));
  EXPECT_EQ(result.out.find("Can't open configfile"), std::string::npos);
  EXPECT_EQ(log(), (std::vector<std::string>{"GLOMBY(gate.cfg)", "Normal"}));
}

// Area lines are gateway areas unless "areamode" says otherwise; an area
// that is no gateway area sends no news to its links.
TEST_F(GlombyConfig, AreamodeDecidesWhetherNewsGoesToTheLinks) {
  struct Case {
    const char* name;
    std::string area_lines;
    bool packets;
  };
  const Case cases[] = {
      {"default: gateway area", "PECHOI comp.a x _ 2:280/11.0@fidonet\n", true},
      {"areamode 0", "AREAMODE 0\nPECHOI comp.a x 2:280/11.0@fidonet\n", false},
      {"areamode 4", "areamode 4\nPECHOI comp.a x _ 2:280/11.0@fidonet\n", true},
      {"only the lines after it", "PECHOI comp.a x _ 2:280/11.0@fidonet\nAREAMODE 0\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A packet left by the case before would make a case without packets fail, and could hide a
    // missing one in the next.
    std::filesystem::remove_all(scratch.path("out"));
    scratch.make_dir("out");
    std::remove(scratch.path("gate.log").c_str());
    scratch.write("gate.cfg",
                  "ADDRESS 2:280/10.0@fidonet\nINBOUND in\nOUTBOUND out\nLOGFILE gate.log\n" +
                      c.area_lines);
    scratch.write("in/1.bag",
                  rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: comp.a\nSubject: one\n"
                        "Date: Mon, 2 Aug 1993 14:22:05 GMT\n\nText.\n"));
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 20);
    // The bag is used up and the article imported in every mode; areamode decides only about the
    // packet for the link.
    EXPECT_FALSE(scratch.exists("in/1.bag"));
    std::vector<std::string> lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Imported 1 msgs to comp.a"), lines.end());
    // The packet's name is the link's net and node in hexadecimal, four digits each: for 2:280/11,
    // 280 is 0118 and 11 is 000b.
    EXPECT_EQ(scratch.exists("out/0118000b.OUT"), c.packets);
    if (!c.packets) {
      // The whole directory must be empty, so that a packet under some other name is noticed too.
      EXPECT_EQ(list_dir(scratch.path("out")), std::vector<std::string>{});
    }
  }
}

}  // namespace

// The run as a whole: start-up failures, the bag loop, the summary, exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::log_messages;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::rnews;
using testing_support::run_glomby;
using testing_support::Scratch;

// Matched only as the start of the output, so the text that follows "Compiled: " is left open.
const char kBanner[] = "\n\rGLOMBY 0.2\n\rCompiled: ";
const char kBooting[] = "\n\r\n\r-- Booting up\n\r";

// Builds one article for a bag. `groups` goes into the Newsgroups line as it stands, so
// "comp.a,comp.b" makes a crosspost. Results can be joined with + into a bag of several articles;
// their sizes then add up to the bag's size, which the Bytes check relies on.
std::string article(const std::string& groups, const std::string& subject,
                    const std::string& body = "Some text.\n") {
  return rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: " + groups + "\nSubject: " +
               subject + "\nDate: Mon, 2 Aug 1993 14:22:05 GMT\n\n" + body);
}

// gtest makes a new fixture object for each test, so each starts with its own scratch directory
// and an empty inbound. A test calls configure() first, then writes its bags, then calls run(),
// which returns once the program has ended, and reads log() after that. Tests that loop over cases
// leaving bases or bags behind use a local Scratch instead, so that one case can't colour the
// next.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch.make_dir("in"); }

  // A configuration with inbound and log in the scratch directory.
  void configure(const std::string& extra) {
    // `extra` follows the fixed settings directly, so each setting in it must be a whole line with
    // its own line end; an empty string is fine.
    scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nINBOUND " + scratch.path("in") +
                                  "\nLOGFILE " + scratch.path("gate.log") + "\n" + extra);
  }
  ProgramResult run(const ProgramOptions& options = {}) {
    return run_glomby({scratch.path("gate.cfg")}, options);
  }
  // Gives the messages without the time stamp and the GLMB tag in front of them, which is why
  // tests can compare whole lines whatever the time of the run.
  std::vector<std::string> log() { return log_messages(scratch.read("gate.log")); }

  Scratch scratch;
};

TEST_F(RunTest, WithoutExactlyOneArgumentShowsUsage) {
  // No argument and two arguments are the nearest misses on either side of the single one
  // accepted.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.cfg", "b.cfg"}}) {
    ProgramResult result = run_glomby(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out.rfind(kBanner, 0), 0u);
    EXPECT_NE(result.out.find(kBooting), std::string::npos);
    const std::string usage = "\n\rGLOMBY.EXE <config filename>\n\r\n\r";
    // Sizes are unsigned: with an output shorter than the usage text the subtraction below would
    // wrap and substr would throw, so the test has to stop here first. The next test guards its
    // substr in the same way.
    ASSERT_GE(result.out.size(), usage.size());
    EXPECT_EQ(result.out.substr(result.out.size() - usage.size()), usage);
  }
}

TEST_F(RunTest, AConfigurationThatDoesNotOpenEndsWithExitOne) {
  ProgramResult result = run_glomby({scratch.path("missing.cfg")});
  EXPECT_EQ(result.exit_code, 1);
  std::string expected =
      "Can't open configfile \"" + scratch.path("missing.cfg") + "\": No such file or directory\n\r";
  ASSERT_GE(result.out.size(), expected.size());
  EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected);
  EXPECT_FALSE(scratch.exists("gate.log"));
}

TEST_F(RunTest, AnEmptyInboundLogsStartAndNormalOnly) {
  configure("");
  ProgramResult result = run();
  // In these tests a run that ends normally gives 10 when nothing was imported and 20 when at
  // least one article was.
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_EQ(result.out.rfind(kBanner, 0), 0u);
  EXPECT_NE(result.out.find(" \n\r-- Logging info"), std::string::npos);
  EXPECT_EQ(log(), (std::vector<std::string>{"GLOMBY(" + scratch.path("gate.cfg") + ")", "Normal"}));
}

TEST_F(RunTest, LogLinesHaveDayMonthTimeAndEndInCrLf) {
  configure("");
  run();
  std::string text = scratch.read("gate.log");
  // "  31 Dec 05:40:00 GLMB Normal\r\n"
  ASSERT_GE(text.size(), 31u);
  // The offsets below follow the sample line: day at 2, month at 5, time from 9 to 16 with its
  // colons at 11 and 14, the tag from 17 to 22, and the message from 23 on. The sample is 31
  // characters long with its CR LF.
  std::string first = text.substr(0, text.find('\n') + 1);
  EXPECT_EQ(first.substr(0, 2), "  ");
  EXPECT_TRUE(isdigit(first[2]) && isdigit(first[3]));
  EXPECT_EQ(first[4], ' ');
  EXPECT_TRUE(isupper(first[5]) && islower(first[6]) && islower(first[7]));
  EXPECT_EQ(first[8], ' ');
  EXPECT_EQ(first[11], ':');
  EXPECT_EQ(first[14], ':');
  EXPECT_EQ(first.substr(17, 6), " GLMB ");
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
  // A line end converted twice would show up as CR CR LF.
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
}

TEST_F(RunTest, BagsAreReadCountedAndDeleted) {
  configure("PECHOI comp.a x _ ]\nPECHOI comp.b x _ ]\nPECHOI comp.unused x _ ]\n");
  // Four articles are read: "two" is stored in both areas and "four" has no area. That makes two
  // copies in each area, four in all, so the 4 in the Msgs line agrees with both counts.
  const std::string first = article("comp.a", "one") + article("comp.a,comp.b", "two");
  const std::string second = article("comp.b", "three") + article("misc.other", "four");
  scratch.write("in/0001.bag", first);
  scratch.write("in/0002.bag", second);
  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 20);
  EXPECT_NE(result.out.find("\n\rProcessing Mailbag 0001.bag\n\r"), std::string::npos);
  EXPECT_NE(result.out.find("\n\rProcessing Mailbag 0002.bag\n\r"), std::string::npos);
  EXPECT_FALSE(scratch.exists("in/0001.bag"));
  EXPECT_FALSE(scratch.exists("in/0002.bag"));
  std::vector<std::string> lines = log();
  // Start, two bags, two areas, summary and Normal make seven, so a line for comp.unused, which
  // gets nothing, would fail here. It also guards the indexes up to 6.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "Processing " + scratch.path("in") + "/0001.bag");
  EXPECT_EQ(lines[2], "Processing " + scratch.path("in") + "/0002.bag");
  EXPECT_EQ(lines[3], "Imported 2 msgs to comp.a");
  EXPECT_EQ(lines[4], "Imported 2 msgs to comp.b");
  // Bytes counts the bags read; a run within one second divides by one.
  const std::string bytes = std::to_string(first.size() + second.size());
  EXPECT_EQ(lines[5].rfind("Msgs: 4  Sec: ", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find("  Bytes: " + bytes + "  Bytes/Sec: "), std::string::npos) << lines[5];
  // The rates depend on how long the run took, so the whole line is compared only for a run of
  // zero seconds, where dividing by one makes both rates equal their totals.
  if (lines[5].find("Sec: 0 ") != std::string::npos) {
    EXPECT_EQ(lines[5], "Msgs: 4  Sec: 0  Msgs/Sec: 4  Bytes: " + bytes + "  Bytes/Sec: " + bytes);
  }
  EXPECT_EQ(lines[6], "Normal");
}

TEST_F(RunTest, NoDeleteKeepsEveryBag) {
  // The keyword is in lower case here, unlike the others, and must be recognised all the same.
  configure("no_delete\nPECHOI comp.a x _ ]\n");
  scratch.write("in/a.bag", article("comp.a", "one"));
  EXPECT_EQ(run().exit_code, 20);
  EXPECT_EQ(scratch.read("in/a.bag"), article("comp.a", "one"));
}

TEST_F(RunTest, BagsAreTakenInByteOrderOfTheirNames) {
  configure("PECHOI comp.a x _ ]\n");
  // In byte order "A" (0x41) comes before "a" (0x61), so A.BAG is first, where an order that
  // ignores case could not tell it from a.bag. The extension counts in any case. The files are
  // written in another order than the one expected.
  for (const char* name : {"b.bag", "A.BAG", "c.Bag", "a.bag"})
    scratch.write(std::string("in/") + name, article("comp.a", name));
  // Neither hidden files nor directories nor other names are bags.
  scratch.write("in/.hidden.bag", article("comp.a", "hidden"));
  scratch.write("in/notes.txt", "not a bag");
  // Ends without ".bag", while the directory below has the right ending but is not a file. Each
  // decoy fails for one reason of its own.
  scratch.write("in/bagfile", "not a bag");
  scratch.make_dir("in/dir.bag");
  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 20);
  std::vector<std::string> lines = log();
  std::vector<std::string> processed;
  for (const std::string& line : lines)
    if (line.rfind("Processing ", 0) == 0) processed.push_back(line.substr(line.rfind('/') + 1));
  EXPECT_EQ(processed, (std::vector<std::string>{"A.BAG", "a.bag", "b.bag", "c.Bag"}));
  EXPECT_TRUE(scratch.exists("in/.hidden.bag"));
  EXPECT_TRUE(scratch.exists("in/notes.txt"));
  EXPECT_TRUE(scratch.exists("in/dir.bag"));
  // Four and not five: the hidden file holds a valid article for comp.a, so reading it would show
  // in this count.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Imported 4 msgs to comp.a"), lines.end());
}

// Skipped at once, not waited for through the share retries: its holder,
// usually another run, delivers it.
TEST_F(RunTest, AHeldBagIsLeftAndTheNextOneRead) {
  configure("SHARERETRIES 60\nPECHOI comp.a x _ ]\n");
  scratch.write("in/1.bag", article("comp.a", "held"));
  scratch.write("in/2.bag", article("comp.a", "free"));
  ProgramResult result;
  const auto start = std::chrono::steady_clock::now();
  {
    // The lock lasts as long as this block. The run starts and ends inside it, so the bag is held
    // the whole time.
    testing_support::LockHolder holder(scratch.path("in/1.bag"));
    result = run();
  }
  // Retries come about a second apart, so waiting through all 60 for the held bag would take far
  // longer than the 30 seconds allowed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(result.exit_code, 20);
  EXPECT_NE(result.out.find("\n\rProcessing Mailbag 1.bag\n\rUnable to Open Packet!\n\r"),
            std::string::npos);
  EXPECT_TRUE(scratch.exists("in/1.bag"));
  EXPECT_FALSE(scratch.exists("in/2.bag"));
  std::vector<std::string> lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Imported 1 msgs to comp.a"), lines.end());
}

// A log held by another program for a while: the lines wait for it (on the
// thread that writes them, and the summary's on the run thread), and none
// is lost, goes to standard error or comes out of order.
TEST_F(RunTest, ALogHeldForAWhileGetsEveryLineInOrder) {
  configure("SHARERETRIES 30\nPECHOI comp.a x _ ]\n");
  scratch.write("gate.log", "");
  scratch.write("in/1.bag", article("comp.a", "one"));
  ProgramResult result;
  {
    // Held through a pointer so that the lock can be dropped in the middle of the block, while the
    // program is still running.
    auto holder = std::make_unique<testing_support::LockHolder>(scratch.path("gate.log"));
    // run() blocks until the program ends, so it needs a thread of its own for the lock to be
    // released meanwhile. That thread writes `result`, which may be read only after the join.
    std::thread glomby([&] { result = run(); });
    // Longer than one retry, so the program has to wait, yet far below the 30 retries after which
    // it would give up on the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.reset();
    glomby.join();
  }
  EXPECT_EQ(result.exit_code, 20) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "GLOMBY(" + scratch.path("gate.cfg") + ")");
  EXPECT_EQ(lines[1], "Processing " + scratch.path("in") + "/1.bag");
  EXPECT_EQ(lines[2], "Imported 1 msgs to comp.a");
  EXPECT_EQ(lines[3].rfind("Msgs: 1  Sec: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "Normal");
}

// A fault that ends the run keeps what the bags read before it delivered:
// those bags are written out and deleted, the bag of the fault is kept.
TEST_F(RunTest, AFatalStopKeepsWhatTheBagsReadInFullDelivered) {
  for (const char* retries : {"0", "1"}) {
    SCOPED_TRACE(retries);
    Scratch s;
    s.make_dir("in");
    s.make_dir("bases");
    // The directory "missing" is not created, so comp.b's base can't be made, while comp.a's base
    // beside it can.
    const std::string missing = s.path("bases/missing/b");
    s.write("gate.cfg", "SHARERETRIES " + std::string(retries) + "\nINBOUND " + s.path("in") +
                            "\nLOGFILE " + s.path("gate.log") + "\nSECHOI comp.a " +
                            s.path("bases/a") + " _ ]\nSECHOI comp.b " + missing + " _ ]\n");
    s.write("in/1.bag", article("comp.a", "first"));
    s.write("in/2.bag", article("comp.a", "second"));
    // The fault comes with the second article of this bag, when "third" has already been read. The
    // bag as a whole therefore counts as unread and must stay.
    s.write("in/3.bag", article("comp.a", "third") + article("comp.b", "lost"));
    ProgramResult result = run_glomby({s.path("gate.cfg")});
    // A fault after articles were delivered gives 21; SettingsThatAreMissing has the 11 of a fault
    // before any bag is touched.
    EXPECT_EQ(result.exit_code, 21);
    std::vector<std::string> lines = log_messages(s.read("gate.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Can't create " + missing + ".sqd: No such file or directory");
    EXPECT_EQ(testing_support::bags_in(s.path("in")), std::vector<std::string>{"3.bag"});
    testing_support::SquishBase a = testing_support::read_squish_base(s.path("bases/a"));
    EXPECT_EQ(a.faults, std::vector<std::string>{});
    // At least two, not exactly two: whether "third" got into the base before the stop is left
    // open, and only the messages of the completed bags are checked.
    ASSERT_GE(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[0].subject, "first");
    EXPECT_EQ(a.messages[1].subject, "second");
  }
}

// On a terminal the failure stays light red until the summary; elsewhere the
// same text comes without escape sequences.
TEST_F(RunTest, ConsoleColoursOnlyOnATerminal) {
  configure("SHARERETRIES 0\nPECHOI comp.a x _ ]\n");
  scratch.write("in/1.bag", article("comp.a", "held"));
  ProgramResult plain, terminal;
  {
    // One lock covers both runs. The first leaves the bag in place, so the second meets the same
    // failure and the two outputs differ only by the terminal.
    testing_support::LockHolder holder(scratch.path("in/1.bag"));
    plain = run();
    ProgramOptions on_terminal;
    on_terminal.terminal = true;
    terminal = run(on_terminal);
  }
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  size_t red = terminal.out.find("\x1b[1;31m");
  size_t failure = terminal.out.find("Unable to Open Packet!");
  // Searched from the failure onwards, so that a reset sent earlier doesn't count. If there is
  // none, npos is the largest size_t and the comparison with `summary` fails.
  size_t normal = terminal.out.find("\x1b[0m", failure);
  size_t summary = terminal.out.find(" \n\r-- Logging info");
  ASSERT_NE(red, std::string::npos) << terminal.out;
  EXPECT_LT(red, failure);
  EXPECT_LT(normal, summary);
}

TEST_F(RunTest, SettingsThatAreMissing) {
  // `log` is the complete log expected, in order. `exit_code` defaults to 10, so only the case
  // that stops the run names another.
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> log;
    bool bag_kept;
    int exit_code = 10;
  };
  const std::string cfg = scratch.path("gate.cfg");
  const std::string bag = scratch.path("in/1.bag");
  const std::string log_line = "LOGFILE " + scratch.path("gate.log") + "\n";
  const std::string in_line = "INBOUND " + scratch.path("in") + "\n";
  // Without an address the run goes on: the bag is read and deleted although no area takes its
  // article, and as nothing is imported there is neither an "Imported" nor a "Msgs" line.
  const std::vector<Case> cases = {
      {"no inbound", "ADDRESS 2:280/10.0@fidonet\n" + log_line,
       {"GLOMBY(" + cfg + ")", "No inbound directory", "Normal"}, true},
      {"no own address", log_line + in_line,
       {"GLOMBY(" + cfg + ")", "No address configured", "Processing " + bag, "Normal"}, false},
      // Found before any bag is touched.
      {"links without outbound",
       "ADDRESS 2:280/10.0@fidonet\n" + log_line + in_line + "SECHOI comp.a " +
           scratch.path("ca") + " _ 2:280/11.0@fidonet\n",
       {"GLOMBY(" + cfg + ")", "No outbound directory"}, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves just this case's lines for log() to return. On the first pass there is no log yet,
    // and the failure of remove is ignored.
    std::remove(scratch.path("gate.log").c_str());
    // Written anew for each case, because the case without an address deletes it.
    scratch.write("in/1.bag", article("comp.a", "one"));
    scratch.write("gate.cfg", c.config);
    EXPECT_EQ(run().exit_code, c.exit_code);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(scratch.exists("in/1.bag"), c.bag_kept);
  }
}

TEST_F(RunTest, WithoutALogFileLinesGoToStandardError) {
  // Written directly, since configure() would name a log file.
  scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nINBOUND " + scratch.path("in") + "\n");
  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_EQ(log_messages(result.err),
            (std::vector<std::string>{"GLOMBY(" + scratch.path("gate.cfg") + ")", "Normal"}));
}

// A log that cannot be opened sends its lines to standard error. Only a
// log another program holds is waited for, and only once: the later lines
// of the run go to standard error at once.
TEST_F(RunTest, ALogThatCannotBeOpenedGoesToStandardError) {
  struct Case {
    const char* name;
    const char* log;  // under the scratch directory
    enum { missing_directory, held, fifo } kind;
  };
  const Case cases[] = {
      {"in a missing directory", "nodir/gate.log", Case::missing_directory},
      {"held by another program", "gate.log", Case::held},
      {"a FIFO", "gate.fifo", Case::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.make_dir("in");
    s.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nSHARERETRIES 3\nINBOUND " + s.path("in") +
                            "\nLOGFILE " + s.path(c.log) + "\nPECHOI comp.a x _ ]\n");
    s.write("in/1.bag", article("comp.a", "one"));
    s.write("in/2.bag", article("comp.a", "two"));
    std::unique_ptr<testing_support::LockHolder> holder;
    // Declared outside the `if` so that the lock lasts through the run below.
    if (c.kind == Case::held) holder = std::make_unique<testing_support::LockHolder>(s.path(c.log));
    if (c.kind == Case::fifo) {
      // Nobody reads from this FIFO, so a plain open for writing would block. The timeout set
      // below turns such a hang into a failure.
      ASSERT_EQ(mkfifo(s.path(c.log).c_str(), 0666), 0);
    }
    ProgramOptions options;
    options.timeout_seconds = 60;
    const auto start = std::chrono::steady_clock::now();
    ProgramResult result = run_glomby({s.path("gate.cfg")}, options);
    // Seven lines: three seconds each if every line waited for the log.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // Losing the log must not cost any mail: both bags are still delivered and deleted.
    EXPECT_EQ(result.exit_code, 20);
    EXPECT_EQ(testing_support::bags_in(s.path("in")), std::vector<std::string>{});
    EXPECT_FALSE(s.exists("nodir"));
    const std::vector<std::string> lines = log_messages(result.err);
    ASSERT_FALSE(lines.empty()) << result.err;
    EXPECT_EQ(lines.front(), "GLOMBY(" + s.path("gate.cfg") + ")");
    EXPECT_EQ(lines.back(), "Normal");
    if (c.kind == Case::held) {
      holder.reset();
      // Not one line may have slipped into the log while the other program held it.
      EXPECT_EQ(s.read(c.log), "");
    }
  }
}

// A bag name cannot forge log lines: its control characters are shown
// escaped.
TEST_F(RunTest, ControlCharactersInLoggedTextAreEscaped) {
  configure("PECHOI comp.a x _ ]\n");
  // Written out raw, the line feed would end the "Processing" line and the rest of the name would
  // pass for a log entry of its own. Escaped, each control character becomes four visible ones,
  // such as \x0a, and the entry stays on one line.
  scratch.write("in/a\n  01 Jan 00:00:00 GLMB Normal\r.bag", article("comp.a", "one"));
  EXPECT_EQ(run().exit_code, 20);
  const std::vector<std::string> lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Normal"), 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Processing " + scratch.path("in") +
                          "/a\\x0a  01 Jan 00:00:00 GLMB Normal\\x0d.bag"),
            lines.end());
}

// Only a regular file is read as the configuration: a FIFO would block the
// start for ever.
TEST_F(RunTest, AConfigurationThatIsAFifoIsRefused) {
  ASSERT_EQ(mkfifo(scratch.path("gate.cfg").c_str(), 0666), 0);
  // With no writer on the FIFO a blocking open would not return, so the time limit is what lets
  // this test fail rather than hang.
  ProgramOptions options;
  options.timeout_seconds = 30;
  ProgramResult result = run(options);
  EXPECT_EQ(result.exit_code, 1);
}

// A log held by another program is never truncated: its lines are dropped.
TEST_F(RunTest, AHeldLogKeepsItsContent) {
  // Run with and without FASTLOGS, as both ways of logging must leave a held file alone.
  for (const char* fast : {"", "FASTLOGS\n"}) {
    SCOPED_TRACE(fast);
    configure(std::string("SHARERETRIES 1\n") + fast);
    scratch.write("gate.log", "older lines\r\n");
    ProgramResult result;
    {
      testing_support::LockHolder holder(scratch.path("gate.log"));
      result = run();
    }
    EXPECT_EQ(result.exit_code, 10);
    // An exact comparison catches both a truncated log and one with lines added.
    EXPECT_EQ(scratch.read("gate.log"), "older lines\r\n");
  }
}

TEST_F(RunTest, FastLogsAndPercentSignsInArguments) {
  // Used as a printf format, "%.s" in the area name and "%s%n" in the bag name would take
  // arguments that aren't there, and %n would even write through one. Both names must come out
  // unchanged.
  configure("FASTLOGS\nPECHOI 100%.sure x _ ]\n");
  scratch.write("in/%s%n.bag", article("100%.sure", "percent"));
  EXPECT_EQ(run().exit_code, 20);
  std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "Processing " + scratch.path("in") + "/%s%n.bag");
  EXPECT_EQ(lines[2], "Imported 1 msgs to 100%.sure");
}

}  // namespace

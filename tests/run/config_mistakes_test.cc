// The mistakes a sysop makes in a first configuration, each run through
// --check and through a run: the problem is named with its line, and an
// article that can still be delivered is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::log_messages;
using testing_support::ProgramResult;
using testing_support::read_squish_base;
using testing_support::run_glomby;
using testing_support::small_article;
using testing_support::Scratch;

// Runs glomby with faulty or unusual settings and compares its output, log, exit code and the base
// it fills with what the case expects. The fixture supplies a scratch directory, and its configure
// writes gate.cfg there before glomby is started. The large table test sends a case first through
// --check, which must leave no log, and only then puts an article in the inbound and runs for
// real. Most expected texts are matched as parts, by contains in a whole output and by
// any_contains within a single log line. The command line test needs no scratch directory and
// drives glomby by its arguments alone.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool any_contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (contains(line, part)) return true;
  return false;
}

// GoogleTest builds a new fixture for each test, so tests share no files. The cases looped over
// inside one test do share them and must clear away what would mislead the next case.
class ConfigMistakes : public ::testing::Test {
 protected:
  // Only these three directories exist. The cases that need a missing one use other names, "gone"
  // and "nowhere", which must not be added here.
  void SetUp() override {
    scratch.make_dir("in");
    scratch.make_dir("bases");
    scratch.make_dir("out");
  }
  // "%" in `body` stands for the scratch directory.
  void configure(std::string body) {
    // The search starts again from the front after each replacement, so the scratch path itself
    // must hold no "%", or the loop would not end.
    for (size_t at; (at = body.find('%')) != std::string::npos;) body.replace(at, 1, scratch.dir());
    scratch.write("gate.cfg", body);
  }
  Scratch scratch;
};

TEST_F(ConfigMistakes, NamedByCheckAndByARun) {
  struct Case {
    const char* name;
    std::string config;                // after a first line of settings
    // Looked for in the output as a whole, so a part may begin anywhere, as ":  no ADDRESS" style
    // fragments without the file name do.
    std::vector<std::string> checked;  // lines --check prints (parts of them)
    std::vector<std::string> logged;   // log lines of the run (parts of them)
    // 0 means that no base is expected at bases/a, and none is read.
    size_t delivered;                  // messages in comp.a's base afterwards
    int run_exit;
  };
  // Appended after the case's own lines, so that the line numbers in the expected texts count from
  // the first line of the case: "gate.cfg:3" is the third line of its config string.
  const std::string head = "INBOUND %/in\nOUTBOUND %/out\nLOGFILE %/gate.log\n";
  const std::string area_a = "SECHOI comp.a %/bases/a _ ]\n";
  // The two modes may report one mistake differently. For "MSGDIR /m" and "HMSGDIR /h" --check
  // prints a message for each line, while the run logs a single message that counts the words, 2 +
  // 2 = 4. A missing base directory is named as a directory by --check, but by the run as the .sqd
  // file it could not create.
  const std::vector<Case> cases = {
      // Were a tab part of a word, "ADDRESS\t2:5020/1.0@fidonet" would be no
      // keyword, and comp.a's base "a\t_\t]" would leave the next line to
      // be its alias and links.
      {"tabs between the words",
       "ADDRESS\t2:5020/1.0@fidonet\nSECHOI comp.a %/bases/a\t_\t]\nSECHOI\tcomp.c\t%/bases/c _ ]\n",
       {"no problem found", "   2  comp.a", "   3  comp.c"}, {}, 1, 20},
      {"a 3D address", "ADDRESS 2:5020/9999\n" + area_a, {"no problem found"}, {}, 1, 20},
      {"a node number that does not fit",
       "ADDRESS 2:5020/1\n" + area_a + "PECHOI comp.b x _ 2:5020/70000\n",
       {"gate.cfg:3: bad address \"2:5020/70000\" skipped"},
       {"Line 3 of the configuration: bad address \"2:5020/70000\" skipped"}, 1, 20},
      {"a point that is no number", "ADDRESS 2:5020/x.0\n" + area_a,
       {"gate.cfg:1: bad address \"2:5020/x.0\" skipped", ": no ADDRESS"},
       {"Line 1 of the configuration: bad address \"2:5020/x.0\" skipped", "No address configured"},
       1, 20},
      {"an area line without its alias and links",
       "ADDRESS 2:5020/1\nSECHOI comp.b %/bases/b\n" + area_a,
       {"gate.cfg:2: area comp.b: the line lacks its alias; area skipped", "   3  comp.a"},
       {"Line 2 of the configuration: area comp.b: the line lacks its alias; area skipped"}, 1,
       20},
      {"words of another program", "ADDRESS 2:5020/1\nMSGDIR /m\nHMSGDIR /h\n" + area_a,
       {"gate.cfg:2: no keyword: MSGDIR /m", "gate.cfg:3: no keyword: HMSGDIR /h"},
       {"4 words of the configuration are no keyword, the first on line 2 (see glomby --check)"},
       1, 20},
      {"a link no Debian tosser reads", "ADDRESS 2:5020/1\nPECHOI comp.a x _ #2:5020/2\n",
       {"gate.cfg:2: area comp.a: link #2:5020/2.0 gets Type 2.3 packets"}, {}, 0, 20},
      {"a base in a missing directory", "ADDRESS 2:5020/1\nSECHOI comp.a %/gone/a _ ]\n",
       {"gate.cfg:2: area comp.a: base directory \"" + scratch.path("gone") + "\" does not exist"},
       {"Can't create " + scratch.path("gone/a") + ".sqd: No such file or directory"}, 0, 11},
      {"the placeholder address", "ADDRESS 0:0/0.0@n\n" + area_a,
       {"gate.cfg:1: ADDRESS 0:0/0.0@n is a placeholder"}, {}, 1, 20},
      {"a group twice", "ADDRESS 2:5020/1\n" + area_a + area_a,
       {"gate.cfg:3: group comp.a is configured on line 2 too"}, {}, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A log left by the previous case would fail the test below that --check writes none, and
    // could supply the lines this case expects.
    std::remove(scratch.path("gate.log").c_str());
    // Data file and index go together. Messages kept from an earlier case would be added to this
    // one's count.
    std::remove(scratch.path("bases/a.sqd").c_str());
    std::remove(scratch.path("bases/a.sqi").c_str());
    configure(c.config + head);

    ProgramResult check = run_glomby({"--check", "gate.cfg"}, {.cwd = scratch.dir()});
    // Ties the exit code to the verdict printed: 0 with "no problem found", otherwise 1. Which
    // verdict is right for the case is settled by the parts checked next.
    EXPECT_EQ(check.exit_code, contains(check.out, "no problem found") ? 0 : 1);
    for (const std::string& line : c.checked) EXPECT_TRUE(contains(check.out, line)) << check.out;
    EXPECT_FALSE(scratch.exists("gate.log")) << "--check writes nothing";

    // Written anew for each case, since a run that ends with 20 may have used up the bag. The
    // article goes to comp.a, the area whose base is counted below.
    scratch.write("in/1.bag", small_article("comp.a"));
    ProgramResult run = run_glomby({"gate.cfg"}, {.cwd = scratch.dir()});
    EXPECT_EQ(run.exit_code, c.run_exit) << run.out;
    const std::vector<std::string> log = log_messages(scratch.read("gate.log"));
    for (const std::string& line : c.logged) EXPECT_TRUE(any_contains(log, line)) << line;
    if (c.delivered != 0) {
      // With the group configured twice, both lines lead to bases/a, so the one article is stored
      // there twice and the count is 2.
      EXPECT_EQ(read_squish_base(scratch.path("bases/a")).messages.size(), c.delivered);
    }
  }
}

TEST_F(ConfigMistakes, AMissingInboundIsNamed) {
  configure("ADDRESS 2:5020/1\nINBOUND %/nowhere\nLOGFILE %/gate.log\n");
  ProgramResult check = run_glomby({"--check", scratch.path("gate.cfg")});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_TRUE(contains(check.out, ":2: inbound directory \"" + scratch.path("nowhere") +
                                      "\" does not exist"))
      << check.out;
  ProgramResult run = run_glomby({scratch.path("gate.cfg")});
  EXPECT_EQ(run.exit_code, 11);
  // The log lies outside the missing inbound, so it can still be written, and the reason for the
  // stop must be its last line.
  EXPECT_EQ(log_messages(scratch.read("gate.log")).back(),
            "Inbound directory " + scratch.path("nowhere") + " not found");
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    // Matched as a part, whereas err must equal standard error to the last character.
    std::string out_part;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: glomby [-q] CONFIG\n", ""},
      {{"--version"}, 0, "glomby 0.2\n", ""},
      {{"--bogus", "gate.cfg"}, 1, "GLOMBY.EXE <config filename>",
       "glomby: unknown option \"--bogus\" (glomby --help lists them)\n"},
      {{"--check"}, 1, "GLOMBY.EXE <config filename>", ""},
      {{"--check", "/nonexistent/gate.cfg"}, 1, "",
       "glomby: Can't open configfile \"/nonexistent/gate.cfg\": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramResult result = run_glomby(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_TRUE(contains(result.out, c.out_part)) << result.out;
    EXPECT_EQ(result.err, c.err);
  }
}

// A timer's mail gets the errors and nothing else.
TEST_F(ConfigMistakes, QuietShowsOnlyErrors) {
  configure("ADDRESS 2:5020/1\nINBOUND %/in\nLOGFILE %/gate.log\nPECHOI comp.b x _ 2:5020/x\n" +
            std::string("SECHOI comp.a %/bases/a _ ]\n"));
  scratch.write("in/1.bag", small_article("comp.a"));
  // The order matters: the bag is written once, before the loop, and the pipe run takes it.
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    ProgramResult result = run_glomby({"-q", scratch.path("gate.cfg")}, {.terminal = terminal});
    EXPECT_EQ(result.exit_code, terminal ? 10 : 20);  // the second run finds no bag
    std::string out = result.out;
    if (terminal) {  // the colours around the error line
      for (const char* escape : {"\x1b[1;31m", "\x1b[0m"})
        for (size_t at; (at = out.find(escape)) != std::string::npos;) out.erase(at, strlen(escape));
      // A terminal turns "\n" into "\r\n", so the expected ending "\n\r" arrives as "\r\n\r".
      // Replacing the pair gives "\n\r" again, and one expected text serves both rounds.
      for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
    }
    EXPECT_EQ(out, "Line 4 of the configuration: bad address \"2:5020/x\" skipped\n\r") << result.out;
  }
}

}  // namespace

// Keywords and the settings they set: how tokens are cut, how values and
// numbers are read, and what breaklen becomes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/config/config_text.h"

namespace {

using config_tests::read_text;

// The initial values are what the reader leaves when the text sets nothing, which the row
// "nothing" checks. A row therefore names only what its text changes, and a changed default has to
// be changed here as well.
struct SettingsCase {
  const char* name;
  std::string text;
  // nullopt means the keyword never came; a keyword without a value gives an empty text instead,
  // as in the row that ends in "logfile".
  std::optional<std::string> inbound = std::nullopt;
  std::optional<std::string> logfile = std::nullopt;
  uint16_t breaklen = 4000;
  uint16_t shareretries = 60;
  bool internotscanned = false;
  bool fastlogs = false;
  bool delete_bags = true;
};

TEST(Settings, KeywordsAndValues) {
  // Exactly as long as the longest token. In the row that uses it, the token ends after the last x
  // and "fastlogs" is read as the next one; with a larger limit the two would form one unknown
  // word and the flag would stay false.
  const std::string long_word(1024, 'x');
  // A row often proves something by what stays at its default. In the DOS text, NO_DELETE stands
  // after Ctrl-Z and delete_bags stays true; in the comment line neither flag is set. Numbers are
  // cut to 16 bits without a message: 65537 is 65536 + 1 and leaves 1.
  const SettingsCase cases[] = {
      {.name = "nothing", .text = ""},
      {.name = "flags in any case",
       .text = "FASTLOGS\nInterNotScanned\nno_delete\n",
       .internotscanned = true,
       .fastlogs = true,
       .delete_bags = false},
      {.name = "semicolon ends the keyword", .text = "fastlogs;comment\n", .fastlogs = true},
      {.name = "a tab is a blank", .text = "fastlogs\t;comment\n", .fastlogs = true},
      {.name = "tabs around a value",
       .text = "INBOUND\t\t/in\n\tFASTLOGS\n",
       .inbound = "/in",
       .fastlogs = true},
      {.name = "a comment line", .text = "; fastlogs no_delete\n"},
      {.name = "words that are no keyword are passed one by one",
       .text = "MSGDIR C:\\MSGS FASTLOGS\nsechoi2 a b no_delete\n",
       .fastlogs = true,
       .delete_bags = false},
      {.name = "a token cut at 1024 characters", .text = long_word + "fastlogs\n", .fastlogs = true},
      {.name = "value text kept as read, case and blanks",
       .text = "LOGFILE   /Var/Log/Gate Log  \n",
       .logfile = "/Var/Log/Gate Log  "},
      {.name = "value on the next line that is neither empty nor a comment",
       .text = "logfile\n\n   \n; not this\n/var/log/gate.log\nfastlogs\n",
       .logfile = "/var/log/gate.log",
       .fastlogs = true},
      {.name = "a comment after the keyword", .text = "logfile ; the log\n/l\n", .logfile = "/l"},
      {.name = "a later line replaces an earlier one",
       .text = "inbound /a\nINBOUND /b\n",
       .inbound = "/b"},
      {.name = "DOS text: carriage returns dropped, Ctrl-Z ends the file",
       .text = "INBOUND /in\r\nFASTLOGS\r\n\x1a" "NO_DELETE\r\n",
       .inbound = "/in",
       .fastlogs = true},
      {.name = "last keyword without value: empty text", .text = "fastlogs\nlogfile", .logfile = "",
       .fastlogs = true},
      {.name = "last keyword without value: number 0", .text = "shareretries\n", .shareretries = 0},
      {.name = "63000", .text = "breaklen 63000\n", .breaklen = 63000},
      {.name = "-1 is 65535", .text = "shareretries -1\n", .shareretries = 65535},
      {.name = "no digits is 0", .text = "shareretries many\n", .shareretries = 0},
      {.name = "sign and digits up to the first other character",
       .text = "shareretries   +12abc 7\n",
       .shareretries = 12},
      {.name = "low 16 bits", .text = "shareretries 65537\n", .shareretries = 1},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_text(c.text);
    const glomby::Settings& s = result.config().settings;
    EXPECT_EQ(s.inbound, c.inbound);
    // No row sets outbound, so a value that lands in the wrong setting shows up here. The next
    // test covers the keyword itself.
    EXPECT_EQ(s.outbound, std::nullopt);
    EXPECT_EQ(s.logfile, c.logfile);
    EXPECT_EQ(s.breaklen, c.breaklen);
    EXPECT_EQ(s.shareretries, c.shareretries);
    EXPECT_EQ(s.internotscanned, c.internotscanned);
    EXPECT_EQ(s.fastlogs, c.fastlogs);
    EXPECT_EQ(s.delete_bags, c.delete_bags);
    // "sechoi2 a b" must not make an area: a keyword has to match as a whole word, not by its
    // beginning.
    EXPECT_TRUE(result.config().areas.empty());
  }
}

// The keywords stand in another order than in the other tests, so the texts must follow the lines
// of the file and not a fixed sequence. FASTLOGS takes no value and announces nothing. The texts
// are compared byte for byte, spelling and "\n\r" included.
TEST(Settings, ConsoleTextComesBeforeTheValue) {
  auto result = read_text(
      "SHARERETRIES 3\nBREAKLEN 2000\nLOGFILE /l\nOUTBOUND /o\nINBOUND /i\nADDRESS 1:2/3.0@x\n"
      "FASTLOGS\n");
  EXPECT_EQ(result.console,
            "Getting Share Retries\n\rGetting Break Length\n\rGetting Log Filename\n\r"
            "Getting Outbound Direcotory\n\rGetting Inbound Directory\n\rParsing address\n\r");
  EXPECT_EQ(result.config().settings.outbound, "/o");
}

// 0 would never break an article, and a larger length leaves no room in the
// body buffer for the line that ends a part.
TEST(Settings, BreakLengthOutsideTheBodyBufferIsTakenAsTheLargestThatFits) {
  struct Case {
    const char* text;
    uint16_t breaklen;
    const char* console;
  };
  // 64509 and 64510 are the two sides of the limit: the first is kept without a word, the second
  // is lowered and reported. All values here fit 16 bits, so the message shows the number as
  // written. BREAKLEN without a value reads as 0 and is then treated like a written 0.
  const Case cases[] = {
      {"BREAKLEN 0\n", 64509, "Getting Break Length\n\rBreak Length 0 taken as 64509\n\r"},
      {"BREAKLEN 65000\n", 64509, "Getting Break Length\n\rBreak Length 65000 taken as 64509\n\r"},
      {"BREAKLEN 64510\n", 64509, "Getting Break Length\n\rBreak Length 64510 taken as 64509\n\r"},
      {"BREAKLEN 64509\n", 64509, "Getting Break Length\n\r"},
      {"BREAKLEN 1\n", 1, "Getting Break Length\n\r"},
      {"BREAKLEN\n", 64509, "Getting Break Length\n\rBreak Length 0 taken as 64509\n\r"},
      // Settled once, after the last line: an earlier bad value is replaced quietly.
      {"BREAKLEN 0\nBREAKLEN 100\n", 100, "Getting Break Length\n\rGetting Break Length\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = read_text(c.text);
    // Value and console are checked together, so a length can be neither replaced silently nor
    // reported without being replaced.
    EXPECT_EQ(result.config().settings.breaklen, c.breaklen);
    EXPECT_EQ(result.console, c.console);
  }
}

}  // namespace

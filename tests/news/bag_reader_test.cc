// Bags cut into articles and parts, as the Squish bases show them: the
// message text made of header lines and body, the fields, the breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::log_messages;
using testing_support::ProgramResult;
using testing_support::read_squish_base;
using testing_support::rnews;
using testing_support::run_glomby;
using testing_support::Scratch;
using testing_support::SquishBase;
using testing_support::SquishMessage;

// Each test calls configure first, since that makes the inbound directory and gate.cfg, then
// run_bag, then messages to read a base back. The scratch directory is the state they share.
class BagReader : public ::testing::Test {
 protected:
  // Areas given as (newsgroup, base name) pairs; extra lines go before them.
  void configure(const std::vector<std::pair<std::string, std::string>>& areas,
                 const std::string& extra = "") {
    scratch.make_dir("in");
    scratch.make_dir("bases");
    std::string config = "ADDRESS 2:280/10.0@fidonet\nINBOUND " + scratch.path("in") +
                         "\nLOGFILE " + scratch.path("gate.log") + "\n" + extra;
    // The pairs are written in the order given and a group may appear twice with different bases,
    // which gives two areas for one group.
    for (const auto& [group, base] : areas)
      config += "SECHOI " + group + " " + scratch.path("bases/" + base) + " _ ]\n";
    scratch.write("gate.cfg", config);
  }
  ProgramResult run_bag(const std::string& bag) {
    scratch.write("in/0001.bag", bag);
    ProgramResult result = run_glomby({scratch.path("gate.cfg")});
    // This holds for every bag run through here: once glomby has ended, the file is no longer in
    // the inbound under its own name.
    EXPECT_FALSE(scratch.exists("in/0001.bag"));
    return result;
  }
  std::vector<SquishMessage> messages(const std::string& base) {
    // A base that was never created counts as empty, so a test can check that nothing arrived. A
    // base that exists must read without faults.
    if (!scratch.exists("bases/" + base + ".sqd")) return {};
    SquishBase read = read_squish_base(scratch.path("bases/" + base));
    EXPECT_EQ(read.faults, std::vector<std::string>{});
    return read.messages;
  }

  Scratch scratch;
};

TEST_F(BagReader, HeaderLinesBecomeTextAndFields) {
  configure({{"comp.a", "a"}});
  run_bag(rnews(
      "Path: a!b\n"
      "From: jdoe@example.com (Jane Doe)\n"
      "Newsgroups: comp.a\n"
      "Subject: A question\n"
      "Date: Mon, 1 Aug 94 12:34:56 GMT\n"
      "Lines: 2\n"
      "To: Jane Roe (jroe)\n"
      "Message-ID: <1@example.com>\n"
      " folded continuation\n"
      "\n"
      "Body with a\rcarriage return\r\n"
      "\n"
      "last line\n"));
  std::vector<SquishMessage> got = messages("a");
  ASSERT_EQ(got.size(), 1u);
  // Path, Date and Message-ID get a leading \x01, while From, Newsgroups, Subject and To stay
  // visible. The Lines header and the blank line after the header are left out. Line feeds become
  // carriage returns, and a carriage return inside a body line is dropped. The literal is split
  // before "Date" because D and a are hex digits and would be read as part of the \x01 escape.
  EXPECT_EQ(got[0].text,
            "\x01Path: a!b\r"
            "From: jdoe@example.com (Jane Doe)\r"
            "Newsgroups: comp.a\r"
            "Subject: A question\r"
            "\x01" "Date: Mon, 1 Aug 94 12:34:56 GMT\r"
            "To: Jane Roe (jroe)\r"
            "\x01Message-ID: <1@example.com> folded continuation\r"
            "Body with acarriage return\r"
            "\r"
            "last line\r");
  // The name in parentheses is taken for both fields, so "Jane Roe (jroe)" gives jroe and not Jane
  // Roe.
  EXPECT_EQ(got[0].from, "Jane Doe");
  EXPECT_EQ(got[0].to, "jroe");
  EXPECT_EQ(got[0].subject, "A question");
  // The day is padded to two digits, two spaces stand before the time, and the weekday and zone
  // are dropped.
  EXPECT_EQ(got[0].date_text, "01 Aug 94  12:34:56");
  // The origin comes from the ADDRESS line that configure writes, 2:280/10.0, and not from the
  // article.
  EXPECT_EQ(got[0].orig[0], 2);
  EXPECT_EQ(got[0].orig[1], 280);
  EXPECT_EQ(got[0].orig[2], 10);
}

// A folded line is taken whole: its fields keep every part of the value,
// and the text holds the joined line.
TEST_F(BagReader, FoldedHeaderLinesAreJoined) {
  configure({{"comp.a", "a"}, {"comp.b", "b"}, {"comp.c", "c"}});
  run_bag(rnews("From: jdoe@example.com\n (Jane\n\tDoe)\n"
                "Newsgroups: comp.a,\n\tcomp.b,\n  comp.c\n"
                "Subject: A subject that\n\tgoes on\n"
                "\n"
                "Body\n"));
  // Joining removes the line feed and turns a tab into a space, but keeps spaces as they are. That
  // is why comp.c has two spaces before it and comp.b only one.
  const std::string text =
      "From: jdoe@example.com (Jane Doe)\r"
      "Newsgroups: comp.a, comp.b,  comp.c\r"
      "Subject: A subject that goes on\r"
      "Body\r";
  for (const char* base : {"a", "b", "c"}) {
    SCOPED_TRACE(base);
    std::vector<SquishMessage> got = messages(base);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, text);
    EXPECT_EQ(got[0].subject, "A subject that goes on");
    EXPECT_EQ(got[0].from, "Jane Doe");
  }
}

// Past the line size the copy is cut, but the rules still see the whole
// line; a blank line at the start of the header has nothing to join.
TEST_F(BagReader, LongFoldedLinesAndAContinuationWithoutALineBefore) {
  configure({{"comp.a", "a"}, {"comp.z", "z"}});
  // Without its line feeds this header is 1156 characters long, and comp.z stands at the very end,
  // past the 1024 that are copied. A message in base z therefore shows that the groups were read
  // from the whole line.
  std::string groups = "Newsgroups: comp.a";
  for (int i = 0; i < 30; ++i) groups += ",\n alt.filler.group.with.a.long.name." + std::to_string(i);
  groups += ",\n comp.z";
  run_bag(rnews(" stray continuation\n" + groups + "\nSubject: wide\n\nBody\n"));
  std::vector<SquishMessage> got = messages("z");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(messages("a").size(), 1u);
  std::string joined = groups;
  for (size_t at; (at = joined.find('\n')) != std::string::npos;) joined.erase(at, 1);
  // The stray first line is kept with its leading space as a header line of its own, marked with
  // \x01. The Newsgroups line is cut at 1024 characters and its rest does not appear in the text.
  EXPECT_EQ(got[0].text,
            "\x01 stray continuation\r" + joined.substr(0, 1024) + "\rSubject: wide\rBody\r");
}

TEST_F(BagReader, ArticleBoundariesAndLines) {
  configure({{"comp.a", "a"}});
  // Unlike a header line, a body line over 1024 characters is not cut off but continued on a new
  // line: 1030 become 1024 and 6.
  const std::string long_line(1030, 'x');
  std::string bag = rnews("Newsgroups: comp.a\nSubject: one\n\n" + long_line + "\n");
  // The separator is matched in either case, and the number on it does not decide where the
  // article ends. Here 99 is announced but only 40 bytes come before the next "#! rnews" line,
  // which itself carries no number and still starts article three.
  bag += "#! RNEWS 99\nNewsgroups: comp.a\nSubject: two\n\nbefore\n#! rnews in the body\n";
  using namespace std::string_literals;
  // The s suffix keeps the zero byte and what follows it in the string; a plain literal would be
  // appended only up to the zero. In the message the line ends at that byte, so "hidden" is
  // missing, and the last line gets its carriage return though the bag has no line feed there.
  bag += "Newsgroups: comp.a\nSubject: three\n\nnul\0hidden\nno line feed at the end"s;
  run_bag(bag);
  std::vector<SquishMessage> got = messages("a");
  ASSERT_EQ(got.size(), 3u);
  const std::string header = "Newsgroups: comp.a\rSubject: ";
  EXPECT_EQ(got[0].text, header + "one\r" + long_line.substr(0, 1024) + "\rxxxxxx\r");
  EXPECT_EQ(got[1].text, header + "two\rbefore\r");
  // The body line that began with "#! rnews" ended the second article.
  EXPECT_EQ(got[2].subject, "three");
  EXPECT_EQ(got[2].text, header + "three\rnul\rno line feed at the end\r");
}

TEST_F(BagReader, HeaderRunningToTheEndGivesAnEmptyBody) {
  configure({{"comp.a", "a"}});
  // The header holds 38 of the announced 40 bytes and no blank line closes it. The article is
  // still delivered, with the header as its whole text.
  run_bag("#! rnews 40\nNewsgroups: comp.a\nSubject: cut short\n");
  std::vector<SquishMessage> got = messages("a");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "Newsgroups: comp.a\rSubject: cut short\r");
}

TEST_F(BagReader, NewsgroupsThatNameNothingGoToBadMail) {
  configure({{"BAD_MAIL", "bad"}, {"comp.a", "a"}});
  // An article whose Newsgroups line holds no name goes to BAD_MAIL. One without such a line is
  // delivered to neither base, so only two of the three arrive.
  run_bag(rnews("Newsgroups:\nSubject: empty\n\nx\n") +
          rnews("Newsgroups: ,,\nSubject: commas\n\nx\n") +
          rnews("Subject: no groups line\n\nx\n"));
  std::vector<SquishMessage> got = messages("bad");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].subject, "empty");
  EXPECT_EQ(got[1].subject, "commas");
  EXPECT_TRUE(messages("a").empty());
}

// A long article in parts: every part has the header, no body line is lost
// or repeated, the later parts carry the marked subject.
TEST_F(BagReader, LongArticlesAreBrokenIntoParts) {
  struct Case {
    std::string group;
    std::string subject;
    std::string later_subject;
  };
  // The subject field of the first part holds at most 72 characters. Later parts keep at most 58
  // and add "[cont]", so 80 characters become 64, while 50 fit whole and become 56.
  const std::vector<Case> cases = {
      {"comp.c0", std::string(80, 's'), std::string(58, 's') + "[cont]"},
      {"comp.c1", std::string(50, 's'), std::string(50, 's') + "[cont]"},
  };
  configure({{"comp.c0", "c0"}, {"comp.c1", "c1"}}, "BREAKLEN 4000\n");
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "line " + std::to_string(i) + "\n";  // ~9 KB
  std::string bag;
  for (const Case& c : cases)
    bag += rnews("Newsgroups: " + c.group + "\nSubject: " + c.subject + "\n\n" + body);
  run_bag(bag);
  std::string expected = body;
  std::replace(expected.begin(), expected.end(), '\n', '\r');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Dropping the five characters of "comp." leaves the base name, c0 or c1.
    std::vector<SquishMessage> got = messages(c.group.substr(5));
    // The body has 8890 bytes. For comp.c0 the header takes 110 of each part, so the first two
    // parts carry about 3890 body bytes each and the third takes the remaining 1100 or so.
    ASSERT_EQ(got.size(), 3u);
    const std::string copied = "Newsgroups: " + c.group + "\rSubject: " + c.subject + "\r";
    std::string joined;
    for (size_t i = 0; i < got.size(); ++i) {
      // Searching from the end with position 0 only looks at the start of the text. The Subject
      // line copied there is the full one, even where the field is shortened.
      ASSERT_EQ(got[i].text.rfind(copied, 0), 0u);
      // A part ends once its text has reached breaklen, so it may pass it
      // by one line.
      if (i + 1 < got.size()) {
        EXPECT_GE(got[i].text.size(), 4000u);
        EXPECT_LE(got[i].text.size(), 4000u + 10);
      }
      joined += got[i].text.substr(copied.size());
      EXPECT_EQ(got[i].subject, i == 0 ? c.subject.substr(0, 72) : c.later_subject);
    }
    EXPECT_EQ(joined, expected);
  }
}

TEST_F(BagReader, AHeaderLongerThanBreaklenGivesOneBodyLinePerPart) {
  configure({{"comp.a", "a"}}, "BREAKLEN 100\n");
  // This header is 190 bytes in the message, already past the BREAKLEN of 100. Each part must
  // still take one body line, or the article would never come to its end.
  const std::string header =
      "Newsgroups: comp.a\nSubject: s\nX-Long: " + std::string(150, 'h') + "\n";
  run_bag(rnews(header + "\none\ntwo\nthree\n"));
  std::vector<SquishMessage> got = messages("a");
  ASSERT_EQ(got.size(), 3u);
  const std::string copied = "Newsgroups: comp.a\rSubject: s\r\x01X-Long: " + std::string(150, 'h') + "\r";
  EXPECT_EQ(got[0].text, copied + "one\r");
  EXPECT_EQ(got[1].text, copied + "two\r");
  EXPECT_EQ(got[2].text, copied + "three\r");
}

TEST_F(BagReader, NewsgroupsAreServedFromTheLastToTheFirst) {
  configure({{"comp.a", "a"}, {"comp.b", "b"}, {"comp.a", "a2"}});
  ProgramResult result =
      run_bag(rnews("Newsgroups: COMP.A,comp.b,comp.b\nSubject: cross\n\nx\n"));
  // The console shows each area as it is served.
  std::vector<std::string> shown;
  // The search steps over the console output by the two spaces before each name, and the six
  // characters after them are the group, as in "comp.b".
  for (size_t at = result.out.find("  comp."); at != std::string::npos;
       at = result.out.find("  comp.", at + 1))
    shown.push_back(result.out.substr(at + 2, 6));
  // Gateway areas show their alias, here the configured name.
  EXPECT_EQ(shown, (std::vector<std::string>{"comp.b", "comp.b", "comp.a", "comp.a"}));
  // COMP.A matches both comp.a areas in spite of its case, giving one message in each. A group
  // named twice in the header is served twice, so base b gets two, and the total is four.
  EXPECT_EQ(messages("a").size(), 1u);
  EXPECT_EQ(messages("a2").size(), 1u);
  EXPECT_EQ(messages("b").size(), 2u);
  std::vector<std::string> log = log_messages(scratch.read("gate.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), "Imported 2 msgs to comp.b"), log.end());
  ASSERT_GE(log.size(), 3u);
  // The summary is the last line but one. Its seconds vary from run to run, so only the part
  // before them is compared.
  EXPECT_EQ(log[log.size() - 2].rfind("Msgs: 4  Sec: ", 0), 0u);
}

// A date that is not in the FTS-0001 form is replaced by the time of the
// run, and every part of the article keeps the date its first part got.
TEST_F(BagReader, MissingDatesAreFilledInOncePerArticle) {
  configure({{"comp.a", "a"}}, "BREAKLEN 100\n");
  std::string body;
  for (int i = 0; i < 30; ++i) body += "line of the body\n";
  run_bag(rnews("Newsgroups: comp.a\nSubject: s\nDate: Monday, 01-Aug-94 12:34:56 GMT\n\n" + body) +
          rnews("Newsgroups: comp.a\nSubject: t\n\nx\n"));
  std::vector<SquishMessage> got = messages("a");
  ASSERT_GT(got.size(), 3u);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char year[12];
  snprintf(year, sizeof year, "%02d", local.tm_year % 100);
  for (const SquishMessage& m : got) {
    // In "01 Aug 94  12:34:56" the year stands at offset 7 and the two spaces at 9. Only the year
    // is compared with the clock.
    ASSERT_EQ(m.date_text.size(), 19u);
    EXPECT_EQ(m.date_text.substr(7, 2), year);
    EXPECT_EQ(m.date_text.substr(9, 2), "  ");
  }
  // The loop stops before the last message, which is the second article and has a date of its own
  // that may be a second later.
  for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].date_text, got[0].date_text);
}

}  // namespace

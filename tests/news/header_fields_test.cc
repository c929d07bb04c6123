// What the header lines give the message: dates, sender, recipient,
// subject, newsgroups, each cut to its field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/news/header_fields.h"
#include "gateway/news/message.h"

namespace {

using glomby::Message;

// Weekday and zone leave no trace in the result: "12:34 EDT" stays 12:34:00, with the missing
// seconds as zero. The month is taken as three characters whatever they are. In "1 Au 94" it is
// "Au" with its blank, the 9 falls where the separator would be, and the year is read from the 4
// alone, giving 04.
TEST(HeaderFields, Dates) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // The cut at 19 characters shows in "255 Aug 99  255:255", where the seconds no longer fit.
  // Years keep their last two digits, so 1999 gives 99 and 100 gives 00.
  const Case cases[] = {
      {"Date: Mon, 1 Aug 94 12:34:56 GMT", "01 Aug 94  12:34:56"},
      {"Date: 1 AUG 1994 12:34 EDT", "01 Aug 94  12:34:00"},
      {"Date: Monday, 01-Aug-94 12:34:56 GMT", ""},
      {"Date: 5 Jan 2001 07:08:09", "05 Jan 01  07:08:09"},
      {"Date: Thu, 31 Dec 2026 23:59:59 +0000", "31 Dec 26  23:59:59"},
      {"Date: 1 aUG 94 1:2:3", "01 Aug 94  01:02:03"},
      {"Date:", ""},
      {"Date", ""},
      // Shapes the date check later replaces: they must not overflow, and
      // are laid out as "%02u %3.3s %02u  %02u:%02u:%02u" cut to 19 would.
      {"Date: 9999999999 Aug 99999 99999:99999:99999", ""},
      {"Date: 1 A", "01   A 00  00:00:00"},
      {"Date: 1 Aug", "01 Aug 00  00:00:00"},
      {"Date: 255 Aug 1999 255:255:255", "255 Aug 99  255:255"},
      {"Date: 100 Aug 100 100:100:100", "100 Aug 00  100:100"},
      {"Date: 1 Au 94 1:2:3", "01 Au  04  01:02:03"},
      {"Date: 12 Aug 94 23:5", "12 Aug 94  23:05:00"},
      {"Date: x Aug 94 1:2:3", "00 Aug 94  01:02:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Message message;
    glomby::take_date(message, c.line);
    // The text has to end inside its own array, so this bound is checked apart from the comparison
    // below.
    EXPECT_LT(std::string(message.date_text).size(), sizeof message.date_text);
    if (c.expected) {
      EXPECT_STREQ(message.date_text, c.expected);
    }
  }
}

TEST(HeaderFields, SenderAndRecipient) {
  struct Case {
    const char* line;
    const char* text;
  };
  // A name in parentheses replaces the whole value only from two characters on: "x (ab)" gives
  // "ab", but "x (a)" stays whole. One blank after the colon is skipped, a second one is kept.
  const Case from[] = {
      {"From: news (News Admin)", "News Admin"},
      {"From: Jane Roe <jroe>", "Jane Roe <jroe>"},
      {"From: x (a)", "x (a)"},
      {"From: x (ab)", "ab"},
      {"From:jdoe", "jdoe"},
      {"From:  two blanks", " two blanks"},
  };
  for (const Case& c : from) {
    SCOPED_TRACE(c.line);
    Message message;
    glomby::take_from(message, c.line);
    EXPECT_STREQ(message.from_text, c.text);
    EXPECT_EQ(std::string(message.from_name), std::string(c.text).substr(0, 35));
  }
  // Unlike the sender, a recipient in parentheses counts at any length, even when empty. A closing
  // parenthesis ahead of the opening one leaves the value whole. "Topic:" shows that the value
  // starts after the colon, not at a fixed offset for "To:".
  const Case to[] = {
      {"To: Jane Roe (jroe)", "jroe"},
      {"To: x (a)", "a"},
      {"To: x ()", ""},
      {"To: plain", "plain"},
      {"To: odd) order (x", "odd) order (x"},
      {"Topic: a topic", "a topic"},
  };
  for (const Case& c : to) {
    SCOPED_TRACE(c.line);
    Message message;
    glomby::take_to(message, c.line);
    EXPECT_STREQ(message.to_text, c.text);
  }
}

TEST(HeaderFields, LongTextsAreCutToTheirFields) {
  const std::string long_name(300, 'n');
  Message message;
  glomby::take_from(message, ("From: " + long_name).c_str());
  EXPECT_EQ(std::string(message.from_text), long_name.substr(0, 127));
  EXPECT_EQ(std::string(message.from_name), long_name.substr(0, 35));
  // The opening parenthesis still has to be found when the name inside is longer than the field;
  // 127 of the 300 characters remain.
  glomby::take_to(message, ("To: x (" + long_name + ")").c_str());
  EXPECT_EQ(std::string(message.to_text), long_name.substr(0, 127));
  EXPECT_EQ(std::string(message.to_name), long_name.substr(0, 35));
  glomby::take_subject(message, ("Subject: " + std::string(80, 's')).c_str());
  EXPECT_EQ(std::string(message.subject), std::string(72, 's'));
}

TEST(HeaderFields, Newsgroups) {
  struct Case {
    const char* line;
    std::vector<std::string> groups;
  };
  // An empty name between commas is dropped, but one after the last comma is kept if a real name
  // came before it. The blanks around names stay part of them.
  const Case cases[] = {
      {"Newsgroups: comp.a", {" comp.a"}},
      {"Newsgroups: a,,b", {" a", "b"}},
      {"Newsgroups: a, b", {" a", " b"}},
      {"Newsgroups: a,b,", {" a", "b", ""}},
      {"Newsgroups:", {"BAD_MAIL"}},
      // Nothing named: BAD_MAIL rather than lost.
      {"Newsgroups: ,,,", {"BAD_MAIL"}},
      {"Newsgroups: ", {"BAD_MAIL"}},
      {"Newsgroups: a ,b", {" a ", "b"}},
      {"Newsgroups:,,,", {"BAD_MAIL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Message message;
    glomby::take_newsgroups(message, c.line);
    std::vector<std::string> groups;
    // group_index is the index of the last group, not a count: "a,b," ends with 2 and has three
    // entries to collect.
    for (int i = 0; i <= message.group_index; ++i) groups.push_back(message.groups[i]);
    EXPECT_EQ(groups, c.groups);
  }
}

TEST(HeaderFields, ManyAndLongNewsgroupsAreCut) {
  // The first name is a blank and 150 letters, of which the blank and 98 letters stay. With the 60
  // short names there are 61 in all, more than the message has room for.
  std::string line = "Newsgroups: " + std::string(150, 'g');
  for (int i = 0; i < 60; ++i) line += ",g" + std::to_string(i);
  Message message;
  glomby::take_newsgroups(message, line.c_str());
  EXPECT_EQ(message.group_index, glomby::kGroupCount - 1);
  EXPECT_EQ(std::string(message.groups[0]), " " + std::string(98, 'g'));
  for (auto& group : message.groups) EXPECT_LT(std::string(group).size(), glomby::kGroupSize);
}

}  // namespace

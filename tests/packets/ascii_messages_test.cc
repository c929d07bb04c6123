// Messages of ASCII packets: header lines, kludges moved out of the text,
// the date line; written through a fresh run into a packet that holds only
// its one-byte end marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/packets/message_run.h"

namespace {

using glomby::Link;
using std::string;
using testing_support::MessageRun;

// The length is given because a string made from "\0\0" alone would be empty.
const string kEnd("\0\0", 2);  // the message's zero and the end marker

// Each test starts with a new message of one plain header line, one kludge and one line of text.
// Tests then change single fields or the text before writing.
class AsciiMessage : public ::testing::Test {
 protected:
  AsciiMessage() { m.set_text("Newsgroups: comp.a\r\x01Path: a!b\rHello\r"); }
  // Has to be declared before link, whose initializer already calls add_link() on it.
  MessageRun m;
  Link& link = m.add_link(2, 240, 10, 0, glomby::type_3_ascii, string("fidonet"));

  // The message header up to the date line, as the fixture's message has it.
  static string head() {
    // Sender, recipient, subject and date. The recipient's address is that of the link,
    // 2:240/10.0. The area line is left out because the tests vary it.
    return "Jane Roe@fidonet#2:240/5.0\rAll@fidonet#2:240/10.0\rHi\r19940801123456\r";
  }
};

// After the area line come the MSGID line, the REPLY line, the other kludges, an empty line and
// the text. With neither MSGID nor REPLY their lines are still there but empty, hence the two
// extra carriage returns before "Path".
TEST_F(AsciiMessage, KludgesMoveIntoTheHeader) {
  EXPECT_EQ(m.write_ascii(link),
            head() + "comp.a\r\r\rPath: a!b\r\rNewsgroups: comp.a\rHello\r" + kEnd);
}

TEST_F(AsciiMessage, NetmailHasAnEmptyAreaLine) {
  strcpy(m.run.message.area_tag, "*NETMAIL*");
  EXPECT_EQ(m.write_ascii(link), head() + "\r\r\rPath: a!b\r\rNewsgroups: comp.a\rHello\r" + kEnd);
  // The netmail tag counts only in capitals; in small letters it is an area name like any other.
  strcpy(m.run.message.area_tag, "*netmail*");
  EXPECT_EQ(m.write_ascii(link),
            head() + "*netmail*\r\r\rPath: a!b\r\rNewsgroups: comp.a\rHello\r" + kEnd);
}

struct RecipientCase {
  const char* to;
  const char* line;
};
// SYSOP is recognized in any case, but only as the whole name: "Sysop Jones" keeps its name and
// the "@".
const RecipientCase kRecipients[] = {
    {"SYSOP", "fidonet#2:240/10.0\r"},
    {"sysop", "fidonet#2:240/10.0\r"},
    {"Sysop Jones", "Sysop Jones@fidonet#2:240/10.0\r"},
    {"All", "All@fidonet#2:240/10.0\r"},
};

TEST_F(AsciiMessage, SysopIsAddressedByDomainAlone) {
  m.set_text("Hello\r");
  for (const RecipientCase& c : kRecipients) {
    strcpy(m.run.message.to_text, c.to);
    EXPECT_EQ(m.write_ascii(link), string("Jane Roe@fidonet#2:240/5.0\r") + c.line +
                                       "Hi\r19940801123456\rcomp.a\r\r\r\rHello\r" + kEnd)
        << c.to;
  }
}

struct DateCase {
  const char* date_text;
  const char* line;
};
// Two-digit years from 80 on belong to the 1900s and those below to the 2000s: 79 gives 2079, 80
// gives 1980. Month names must match exactly, capitals included; an unknown one such as "Mrz" or
// "AUG" is written as month 13.
const DateCase kDates[] = {
    {"01 Aug 94  12:34:56", "19940801123456\r"},
    {"31 Dec 99  23:59:59", "19991231235959\r"},
    {"01 Aug 05  07:08:09", "20050801070809\r"},
    {"01 Jan 79  00:00:00", "20790101000000\r"},
    {"01 Jan 80  00:00:00", "19800101000000\r"},
    {"15 Mrz 94  12:00:00", "19941315120000\r"},
    {"15 AUG 94  12:00:00", "19941315120000\r"},
};

TEST_F(AsciiMessage, DateLineFromTheFtsDate) {
  m.set_text("Hello\r");
  for (const DateCase& c : kDates) {
    strcpy(m.run.message.date_text, c.date_text);
    const string out = m.write_ascii(link);
    const string expected_before = "Hi\r";
    const size_t at = out.find(expected_before);
    // Needed before the offset below: npos + 3 would wrap round to 2 and compare the wrong part of
    // the packet. The 3 is the length of "Hi\r", so the comparison starts at the date line.
    ASSERT_NE(at, string::npos);
    EXPECT_EQ(out.substr(at + 3, strlen(c.line)), c.line) << c.date_text;
  }
}

struct KludgeCase {
  const char* name;
  string text;
  string after_area;  // from the MSGID line to the end of the message text
};
// The values of several MSGIDs are joined with nothing between them. A 0x01 inside a line takes
// the rest of that line with it, carriage return included, so "ab" and "ef" end up on one line.
const KludgeCase kKludges[] = {
    {"two MSGIDs share a line",
     "\x01MSGID: 1:2/3 abc\r\x01MSGID: 1:2/3 def\rHi there\r",
     "1:2/3 abc1:2/3 def\r\r\rHi there\r"},
    {"MSGID without a blank loses its eighth byte", "\x01MSGID:abc\rx\r", "bc\r\r\rx\r"},
    {"MSGID and REPLY, kept out of the other kludges",
     "\x01REPLY: 2:2/2 1\rtext\r\x01MSGID: 1:1/1 9\r", "1:1/1 9\r2:2/2 1\r\rtext\r"},
    {"a bare MSGID gives an empty value, not the next line", "\x01MSGID:\rnext\r",
     "\r\r\rnext\r"},
    {"kludges in a row", "\x01Path: x\r\x01Message-ID: y\rbody\r",
     "\r\rPath: x\rMessage-ID: y\r\rbody\r"},
    {"text ending with a kludge", "body\r\x01Path: x\r", "\r\rPath: x\r\rbody\r"},
    {"0x01 inside a line drops the rest of it", "ab\x01" "cd\ref\r", "\r\r\rabef\r"},
    {"last kludge without its carriage return", "body\r\x01X-Y: z", "\r\rX-Y: z\r\rbody\r"},
    {"last line without its carriage return", "a\rb", "\r\r\ra\rb"},
    {"MSGID needs its colon", "\x01MSGIDX: q\r", "\r\rMSGIDX: q\r\r"},
    {"a kludge line longer than the writer gathers at once",
     "\x01References: " + string(700, 'r') + "\rbody\r",
     "\r\rReferences: " + string(700, 'r') + "\r\rbody\r"},
    // More 0x01 bytes than the writer keeps track of at once, and a header
    // longer than it gathers before writing.
    [] {
      KludgeCase c{"ninety kludge lines between text lines", "", ""};
      string msgids, replies, others, text;
      // Each round adds two 0x01 bytes, one inside the text line and one before a kludge, 180 in
      // all. MSGID, REPLY and other kludges take turns, 30 of each, so all three have to be
      // gathered from the whole text. The text lines lose their carriage returns and run together
      // as "t0t1t2".
      for (int i = 0; i < 90; ++i) {
        const string n = std::to_string(i);
        c.text += "t" + n + "\x01x\r";
        text += "t" + n;
        if (i % 3 == 0) {
          c.text += "\x01MSGID: 1:1/" + n + " a\r";
          msgids += "1:1/" + n + " a";
        } else if (i % 3 == 1) {
          c.text += "\x01REPLY: 2:2/" + n + " b\r";
          replies += "2:2/" + n + " b";
        } else {
          c.text += "\x01X-Kludge-Number: " + n + "\r";
          others += "X-Kludge-Number: " + n + "\r";
        }
      }
      c.after_area = msgids + "\r" + replies + "\r" + others + "\r" + text;
      return c;
    }(),
};

// All cases go through the same message and link, so nothing gathered for one text may show up in
// the packet of the next.
TEST_F(AsciiMessage, KludgeScansAndTheTextWithoutKludges) {
  for (const KludgeCase& c : kKludges) {
    m.set_text(c.text);
    EXPECT_EQ(m.write_ascii(link), head() + "comp.a\r" + c.after_area + kEnd) << c.name;
  }
}

}  // namespace

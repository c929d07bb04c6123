// MSGID, REPLY and Origin lines as the keywords MSGID and ORIGIN add them,
// in packed messages, ASCII messages and Squish bases alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/packets/article_text.h"
#include "tests/packets/outbound_fixture.h"
#include "tests/support/packet_reader.h"
#include "tests/support/squish_reader.h"

namespace {

using std::string;
using testing_support::article;
using testing_support::OutboundRun;

// The kludge lines of a text that name `keyword` (0x01 "MSGID: " and on),
// each without its 0x01 and carriage return.
std::vector<string> kludges(const string& text, const string& keyword) {
  std::vector<string> found;
  for (size_t at = 0; (at = text.find("\x01" + keyword + ": ", at)) != string::npos;) {
    const size_t end = text.find('\r', at);
    found.push_back(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return found;
}

class EchomailLines : public ::testing::Test {
 protected:
  void SetUp() override {
    s.scratch.make_dir("bases");
    s.configure("ADDRESS 2:240/5.0@fidonet 1:1/1.0@fidonet\nMSGID\nBREAKLEN 1000\n"
                "ORIGIN " + string(90, 'o') + "\n" +
                "SECHOI comp.a " + s.scratch.path("bases/a") + " _ 1:1/2.0 *1:1/3.0\n" +
                "SECHOI local.b " + s.scratch.path("bases/b") + " _ ]\n");
    std::vector<string> long_body;
    for (int i = 0; i < 40; ++i) long_body.push_back("Line " + std::to_string(i) + string(40, '.'));
    bag = {article({"Newsgroups: comp.a,local.b", "Subject: Long", "From: Jim",
                    "Message-ID: <a@x>"},
                   long_body),
           article({"Newsgroups: comp.a", "Subject: Re: Long", "From: Jane",
                    "Message-ID: <b@x>", "References: <z@x>\n <a@x>"},
                   {"Short"})};
  }
  // The packed messages of the binary link.
  std::vector<testing_support::PackedMessage> run() {
    s.add_bag("a.bag", bag);
    EXPECT_EQ(s.run().exit_code, 20);
    return testing_support::packed_messages(s.packet(".001/00010002.OUT"));
  }

  OutboundRun s;
  std::vector<string> bag;
};

TEST_F(EchomailLines, MsgidAndReplyComeFirstAndKeepTheirNumbersAcrossRuns) {
  const auto first = run();
  ASSERT_EQ(first.size(), 3u);  // two parts of the long article, then the reply
  // The CRC-32 of "<a@x>", and of "<a@x>/1" for the second part.
  EXPECT_EQ(first[0].text.rfind("AREA:comp.a\r\x01MSGID: 1:1/1.0@fidonet 77745169\r", 0), 0u);
  EXPECT_EQ(first[1].text.rfind("AREA:comp.a\r\x01MSGID: 1:1/1.0@fidonet aa48ec50\r", 0), 0u);
  EXPECT_EQ(kludges(first[2].text, "REPLY"),
            std::vector<string>{"REPLY: 1:1/1.0@fidonet 77745169"});
  EXPECT_TRUE(kludges(first[0].text, "REPLY").empty());

  std::vector<string> ids;
  for (const auto& m : first) ids.push_back(kludges(m.text, "MSGID").at(0));
  EXPECT_NE(ids[0], ids[2]);

  // The same bag again gives the same numbers.
  std::remove(s.out(".001/00010002.OUT").c_str());
  const auto second = run();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(kludges(second[i].text, "MSGID")[0], ids[i]);

  // The Squish copies carry them too, with the main address where an area
  // has no links.
  const auto base_a = testing_support::read_squish_base(s.scratch.path("bases/a"));
  ASSERT_EQ(base_a.messages.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(base_a.messages[i].text.rfind("\x01" + ids[i] + "\r", 0), 0u);
  }
  const auto base_b = testing_support::read_squish_base(s.scratch.path("bases/b"));
  ASSERT_EQ(base_b.messages.size(), 4u);
  EXPECT_EQ(base_b.messages[0].text.rfind("\x01MSGID: 2:240/5.0@fidonet 77745169\r", 0), 0u);
}

TEST_F(EchomailLines, OriginEndsTheTextCutTo79Characters) {
  const string origin = "---\r * Origin: " + string(79 - 11 - 18, 'o') + " (1:1/1.0@fidonet)\r";
  const auto messages = run();
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) {
    const size_t seen_by = m.text.find("SEEN-BY: ");
    ASSERT_NE(seen_by, string::npos);
    ASSERT_GE(seen_by, origin.size());
    EXPECT_EQ(m.text.substr(seen_by - origin.size(), origin.size()), origin);
  }
  const auto base = testing_support::read_squish_base(s.scratch.path("bases/a"));
  ASSERT_EQ(base.messages.size(), 3u);
  for (const auto& m : base.messages) {
    ASSERT_GE(m.text.size(), origin.size());
    EXPECT_EQ(m.text.substr(m.text.size() - origin.size()), origin);
  }
}

TEST_F(EchomailLines, AsciiMessagesCarryThemInTheirHeaderAndText) {
  run();
  const auto ascii = testing_support::ascii_layout(s.packet(".001/00010003.3UT"));
  ASSERT_EQ(ascii.messages.size(), 3u);
  const string& reply = ascii.messages[2];
  // Lines 6 and 7 of the message header: the MSGID and REPLY values.
  std::vector<string> lines;
  for (size_t at = 0; lines.size() < 7;) {
    const size_t end = reply.find('\r', at);
    lines.push_back(reply.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(lines[5].size(), 24u);
  EXPECT_EQ(lines[5].rfind("1:1/1.0@fidonet ", 0), 0u);
  EXPECT_EQ(lines[6], "1:1/1.0@fidonet 77745169");
  const string end = " (1:1/1.0@fidonet)\r";
  EXPECT_EQ(reply.substr(reply.size() - end.size()), end);
  EXPECT_NE(reply.find("Short\r---\r * Origin: "), string::npos);
}

}  // namespace

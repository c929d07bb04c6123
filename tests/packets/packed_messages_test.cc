// Packed messages of the binary kinds, byte by byte, written through a
// fresh run into a packet that holds only its end marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/packets/message_run.h"

namespace {

using glomby::Link;
using std::string;
using testing_support::field;
using testing_support::MessageRun;
using testing_support::word;

const string kEnd("\0\0", 2);
const string kZero("\0", 1);

// The 34-byte header from 2:240/5 to 2:240/10 with the fixture's date.
string header_2(uint16_t orig_node = 5, uint16_t dest_node = 10, uint16_t orig_net = 240,
                uint16_t dest_net = 240) {
  return word(2) + word(orig_node) + word(dest_node) + word(orig_net) + word(dest_net) +
         word(0x0100) + word(0) + field("01 Aug 94  12:34:56", 20);
}

const string kStrings = string("All\0Jane Roe\0Hi\0", 16);
const string kSeenBy = "SEEN-BY: 240/5 10\r";
const string kPath = "\x01PATH: 240/5\r";

// One echomail message of the fixture's area with `body` between the AREA
// line and the PATH line.
string echo_message(const string& body) {
  return header_2() + kStrings + "AREA:comp.a\r" + body + kPath + kZero;
}

class PackedMessage : public ::testing::Test {
 protected:
  MessageRun m;
  Link& link = m.add_link(2, 240, 10);
};

TEST_F(PackedMessage, HelloInAnEchoArea) {
  m.set_text("Hello\r");
  EXPECT_EQ(m.write_packed(link), echo_message("Hello\r" + kSeenBy) + kEnd);
}

TEST_F(PackedMessage, EveryBinaryKindButTwoThreeUsesTheShortHeader) {
  m.set_text("Hello\r");
  for (glomby::PacketKind kind : {glomby::stoneage, glomby::type_2_2, glomby::type_2_plus}) {
    link.packet_kind = kind;
    EXPECT_EQ(m.write_packed(link), echo_message("Hello\r" + kSeenBy) + kEnd) << int(kind);
  }
}

TEST_F(PackedMessage, TextWithoutFinalCarriageReturnGetsOneBeforeSeenBy) {
  m.set_text("abc");
  EXPECT_EQ(m.write_packed(link), echo_message("abc\r" + kSeenBy) + kEnd);
}

TEST_F(PackedMessage, OnlyTheExactNetmailTagIsNetmail) {
  m.set_text("Hello\r");
  strcpy(m.run.message.area_tag, "*NETMAIL*");
  EXPECT_EQ(m.write_packed(link), header_2() + kStrings + "Hello\r" + kZero + kEnd);

  for (const char* tag : {"netmail", "*netmail*", "NETMAIL"}) {
    strcpy(m.run.message.area_tag, tag);
    EXPECT_EQ(m.write_packed(link), header_2() + kStrings + "AREA:" + tag + "\rHello\r" +
                                        kSeenBy + kPath + kZero + kEnd)
        << tag;
  }
}

TEST_F(PackedMessage, NamesAndSubjectAreCutToThePackedLimits) {
  const string from(60, 'f'), to(127, 't'), subject(72, 's');
  strcpy(m.run.message.from_text, from.c_str());
  strcpy(m.run.message.to_text, to.c_str());
  strcpy(m.run.message.subject, subject.c_str());
  m.set_text("Hello\r");
  EXPECT_EQ(m.write_packed(link), header_2() + to.substr(0, 35) + kZero + from.substr(0, 35) +
                                      kZero + subject.substr(0, 71) + kZero +
                                      "AREA:comp.a\rHello\r" + kSeenBy + kPath + kZero + kEnd);
}

TEST_F(PackedMessage, ShortNamesAreWrittenWhole) {
  const string from(35, 'f'), subject(71, 's');
  strcpy(m.run.message.from_text, from.c_str());
  strcpy(m.run.message.subject, subject.c_str());
  strcpy(m.run.message.to_text, "");
  m.set_text("Hello\r");
  EXPECT_EQ(m.write_packed(link), header_2() + kZero + from + kZero + subject + kZero +
                                      "AREA:comp.a\rHello\r" + kSeenBy + kPath + kZero + kEnd);
}

// Zones, points and the link's domain (or "Fidonet") in the 60-byte header.
struct DomainCase {
  std::optional<string> domain;
  string in_field;
};
const DomainCase kDomains[] = {
    {string("fidonet"), string("fidonet\0", 8)},
    {string("fidonet8"), "fidonet8"},
    {std::nullopt, string("Fidonet\0", 8)},
};

TEST_F(PackedMessage, TypeTwoThreeHeaderCarriesZonesPointsAndTheLinkDomain) {
  m.set_own(2, 240, 5, string("ownzone"));
  Link& point = m.add_link(3, 250, 12, 7, glomby::type_2_3);
  m.run.message.attributes = 0x0100;
  m.set_text("Hello\r");
  for (const DomainCase& c : kDomains) {
    point.domain = c.domain;
    const string header = string("\x02\x03", 2) + word(5) + word(12) + word(240) + word(250) +
                          word(0) + word(7) + word(2) + word(3) + c.in_field + c.in_field +
                          string(4, '\0') + word(0x0100) + field("01 Aug 94  12:34:56", 20);
    ASSERT_EQ(header.size(), 60u);
    EXPECT_EQ(m.write_packed(point), header + kStrings + "AREA:comp.a\rHello\r" +
                                         "SEEN-BY: 240/5 10 250/12\r" + kPath + kZero + kEnd)
        << c.in_field;
  }
}

// A text of any length up to what a packed message holds is one message,
// whatever breaklen says.
TEST_F(PackedMessage, TextIsOneMessageWhateverItsLength) {
  m.run.config.settings.breaklen = 4000;
  for (size_t length : {100, 4000, 4001, 8000, 60000}) {
    string text;
    while (text.size() < length) text += (text.size() % 50 == 49) ? '\r' : 'a' + text.size() % 26;
    text.back() = '\r';
    m.set_text(text);
    EXPECT_TRUE(m.write_packed(link) == echo_message(text + kSeenBy) + kEnd) << length;
  }
}

// The bodies of the packed messages of a packet written by the fixture:
// what follows each header and its three strings, up to the zero byte.
std::vector<string> bodies(const string& packet, size_t header_size = 34) {
  std::vector<string> found;
  size_t at = 0;
  while (at + 2 < packet.size()) {
    at += header_size;
    for (int strings = 0; strings < 3; ++strings) at = packet.find('\0', at) + 1;
    const size_t end = packet.find('\0', at);
    found.push_back(packet.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// Lines of 49 letters (and one of `odd` letters) up to `length`, each with
// its carriage return.
string lines_of(size_t length, size_t odd = 0) {
  string text;
  if (odd) text = string(odd, 'o') + "\r";
  while (text.size() < length) text += string(49, 'a' + text.size() % 26) + "\r";
  return text;
}

// A text past the 64 KiB of a packed message is cut at line ends, into
// pieces that each fit and none of them empty.
TEST_F(PackedMessage, TextPastAPackedMessageIsCutAtLineEnds) {
  for (size_t odd : {0, 7, 33}) {
    string text = lines_of(66000, odd);
    text.resize(text.rfind('\r', 65530) + 1);
    m.set_text(text);
    const std::vector<string> got = bodies(m.write_packed(link));
    ASSERT_EQ(got.size(), 2u);
    string joined;
    for (const string& body : got) {
      SCOPED_TRACE(body.size());
      EXPECT_LT(body.size() + 1, 64u * 1024);
      ASSERT_EQ(body.rfind("AREA:comp.a\r", 0), 0u);
      const string piece = body.substr(12, body.size() - 12 - kSeenBy.size() - kPath.size());
      EXPECT_EQ(body.substr(12 + piece.size()), kSeenBy + kPath);
      ASSERT_FALSE(piece.empty());
      EXPECT_EQ(piece.back(), '\r');
      joined += piece;
    }
    EXPECT_TRUE(joined == text);
  }
}

// Every piece of a cut part is a message of its own to a tosser's dupe
// check: the MSGID of the first piece is the part's, the next one's differs.
TEST_F(PackedMessage, EveryPieceHasAMsgidOfItsOwn) {
  glomby::Message& msg = m.run.message;
  const string kludge = "\x01MSGID: 2:240/5.0@fidonet 12345678\r";
  memcpy(msg.kludges, kludge.data(), kludge.size());
  msg.kludges_length = static_cast<uint16_t>(kludge.size());
  msg.msgid_serial_at = static_cast<uint16_t>(kludge.size() - 9);
  msg.msgid_hash = 0x12345678;
  string text = lines_of(65500);
  text.resize(text.rfind('\r', 65500) + 1);
  m.set_text(text);
  const std::vector<string> got = bodies(m.write_packed(link));
  ASSERT_EQ(got.size(), 2u);
  const string area = "AREA:comp.a\r";
  EXPECT_EQ(got[0].substr(0, area.size() + kludge.size()), area + kludge);
  const string second = got[1].substr(area.size(), kludge.size());
  EXPECT_EQ(second.substr(0, kludge.size() - 9), kludge.substr(0, kludge.size() - 9));
  EXPECT_NE(second, kludge);
}

// Netmail has no lines of its own, so the largest part still fits.
TEST_F(PackedMessage, NetmailIsOneMessageUpToTheLargestPart) {
  strcpy(m.run.message.area_tag, "*NETMAIL*");
  m.run.config.settings.breaklen = 4;
  const string head = header_2() + kStrings;
  for (const string& text : {string("abcdefgh\r"), lines_of(65534).substr(0, 65534)}) {
    m.set_text(text);
    EXPECT_TRUE(m.write_packed(link) == head + text + kZero + kEnd) << text.size();
  }
}

// A PATH kludge the text brought along in the second piece: the first
// piece has no SEEN-BY lines, the second has them in front of the kludge.
TEST_F(PackedMessage, PathKludgeInALaterPieceCarriesTheSeenBy) {
  string before = lines_of(65300);  // then short lines, one of which the cut falls after
  for (int i = 0; i < 50; ++i) before += "abc\r";
  m.set_text(before + "\x01PATH: 1/1\r");
  const std::vector<string> got = bodies(m.write_packed(link));
  ASSERT_EQ(got.size(), 2u);
  const string area = "AREA:comp.a\r";
  ASSERT_EQ(got[0].rfind(area, 0), 0u);
  const size_t first = got[0].size() - area.size() - kPath.size();
  ASSERT_LT(first, before.size());
  EXPECT_TRUE(got[0] == area + before.substr(0, first) + kPath);
  EXPECT_TRUE(got[1] == area + before.substr(first) + kSeenBy + "\x01PATH: 1/1\r" + kPath);
}

TEST_F(PackedMessage, OtherKludgesAndACutPathAreNotThePathKludge) {
  m.set_text("\x01MSGID: 1\rA\x01PAT\r\x01PATH: 1/1\r");
  EXPECT_EQ(m.write_packed(link),
            echo_message("\x01MSGID: 1\rA\x01PAT\r" + kSeenBy + "\x01PATH: 1/1\r") + kEnd);
  m.set_text("Hello\r\x01PAT");
  EXPECT_EQ(m.write_packed(link), echo_message("Hello\r\x01PAT\r" + kSeenBy) + kEnd);
}

TEST_F(PackedMessage, PathIsCaseSensitive) {
  m.set_text("\x01Path: a!b\rHello\r");
  EXPECT_EQ(m.write_packed(link), echo_message("\x01Path: a!b\rHello\r" + kSeenBy) + kEnd);
}

}  // namespace

// Packed messages of the binary kinds, byte by byte, written through a
// fresh run into a packet that holds only its end marker.
#include <gtest/gtest.h>

#include <string>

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

// Pieces of breaklen bytes: each one packed message with the same header.
TEST_F(PackedMessage, TextIsCutIntoPiecesOfBreaklenBytes) {
  struct PieceCase {
    size_t length;
    std::vector<size_t> pieces;
  };
  const PieceCase kPieces[] = {
      {100, {100}},
      {4000, {4000, 0}},
      {4001, {4000, 1}},
      {8000, {4000, 4000, 0}},
  };
  for (const PieceCase& c : kPieces) {
    // Lines of 49 letters and a carriage return, so pieces end mid-line.
    string text;
    while (text.size() < c.length) text += (text.size() % 50 == 49) ? '\r' : 'a' + text.size() % 26;
    text.back() = '\r';
    m.set_text(text);
    string expected;
    size_t offset = 0;
    for (size_t piece : c.pieces) {
      const string bytes = text.substr(offset, piece);
      offset += piece;
      const bool needs_cr = text[offset - 1] != '\r';
      expected += echo_message(bytes + (needs_cr ? "\r" : "") + kSeenBy);
    }
    EXPECT_EQ(m.write_packed(link), expected + kEnd) << c.length;
  }
}

TEST_F(PackedMessage, NetmailPiecesCarryOnlyTheText) {
  strcpy(m.run.message.area_tag, "*NETMAIL*");
  m.run.config.settings.breaklen = 4;
  m.set_text("abcdefgh\r");
  const string head = header_2() + kStrings;
  EXPECT_EQ(m.write_packed(link),
            head + "abcd" + kZero + head + "efgh" + kZero + head + "\r" + kZero + kEnd);
}

TEST_F(PackedMessage, SeenByStandsInFrontOfAPathKludgeOfTheFirstPiece) {
  m.set_text("Hello\r\x01PATH: 1/1\rBye\r");
  EXPECT_EQ(m.write_packed(link), echo_message("Hello\r" + kSeenBy + "\x01PATH: 1/1\rBye\r") + kEnd);
}

TEST_F(PackedMessage, PathKludgeInALaterPieceCarriesTheSeenBy) {
  m.run.config.settings.breaklen = 10;
  // Pieces: "0123456789", "abc\r\x01PATH:", " 1/1\r".
  m.set_text("0123456789abc\r\x01PATH: 1/1\r");
  EXPECT_EQ(m.write_packed(link), echo_message("0123456789") +
                                      echo_message("abc\r" + kSeenBy + "\x01PATH:") +
                                      echo_message(" 1/1\r" + kSeenBy) + kEnd);
}

TEST_F(PackedMessage, PathKludgeAtThePieceEndGetsTheSeenByOfBothPieces) {
  m.run.config.settings.breaklen = 6;
  m.set_text("Hello\r\x01PATH: 1/1\r");
  // The first piece ends where the kludge begins: its SEEN-BY follows the
  // piece; the second piece begins with the kludge and puts them in front.
  EXPECT_EQ(m.write_packed(link), echo_message("Hello\r" + kSeenBy) +
                                      echo_message(kSeenBy + "\x01PATH:") +
                                      echo_message(" 1/1\r" + kSeenBy) + kEnd);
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

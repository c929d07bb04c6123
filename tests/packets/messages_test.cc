// The message writers in whole runs of glomby: what a bag of articles
// leaves in the packets of the links, and a packet that cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/packets/article_text.h"
#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::article;
using testing_support::article_text;
using testing_support::OutboundRun;

const string kZero("\0", 1);
const string kEnd("\0\0", 2);
const size_t kBinaryHeader = 58;

string w16(uint16_t v) { return string{char(v & 0xFF), char(v >> 8)}; }

// The packed header from 2:240/5 to 2:240/10 dated 01 Aug 94 12:34:56.
string packed_header(uint16_t orig_net = 240, uint16_t orig_node = 5, uint16_t dest_net = 240,
                     uint16_t dest_node = 10) {
  string date = "01 Aug 94  12:34:56";
  date.resize(20, '\0');
  return w16(2) + w16(orig_node) + w16(dest_node) + w16(orig_net) + w16(dest_net) +
         w16(0x0100) + w16(0) + date;
}

const std::vector<string> kHeader = {"Newsgroups: comp.a", "Subject: Hi", "From: Jane Roe",
                                     "Date: Mon, 1 Aug 94 12:34:56 GMT"};

TEST(Messages, TwoArticlesGoIntoOnePacketEachOverTheEndMarker) {
  OutboundRun s;
  s.configure("ADDRESS 2:240/5.0@fidonet\n"
              "PECHOI comp.a x _ 2:240/10.0@fidonet\n");
  s.add_bag("a.bag", {article(kHeader, {"Hello"}), article(kHeader, {"Again", "and again"})});
  const auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;

  const string packet = s.packet("/00f0000a.OUT");
  ASSERT_GT(packet.size(), kBinaryHeader);
  const string tail = "SEEN-BY: 240/5 10\r\x01PATH: 240/5\r" + kZero;
  const string head = packed_header() + string("All\0Jane Roe\0Hi\0", 16) + "AREA:comp.a\r";
  EXPECT_EQ(packet.substr(kBinaryHeader),
            head + article_text(kHeader, {"Hello"}) + tail +
                head + article_text(kHeader, {"Again", "and again"}) + tail + kEnd);
}

TEST(Messages, SeenByNamesTheOwnAddressOfTheFirstLinkAndPathThatOfTheServedOne) {
  OutboundRun s;
  s.configure("ADDRESS 1:100/5.0@ 2:200/5.0@\n"
              "PECHOI comp.a x _ 1:100/1.0@ 2:200/2.0@\n");
  s.add_bag("a.bag", {article(kHeader, {"Hello"})});
  const auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;

  const string body = "AREA:comp.a\r" + article_text(kHeader, {"Hello"});
  const string names = string("All\0Jane Roe\0Hi\0", 16);
  EXPECT_EQ(s.packet("/00640001.OUT").substr(kBinaryHeader),
            packed_header(100, 5, 100, 1) + names + body + "SEEN-BY: 100/1 5 200/2\r" +
                "\x01PATH: 100/5\r" + kZero + kEnd);
  EXPECT_EQ(s.packet(".002/00c80002.OUT").substr(kBinaryHeader),
            packed_header(200, 5, 200, 2) + names + body + "SEEN-BY: 100/1 5 200/2\r" +
                "\x01PATH: 200/5\r" + kZero + kEnd);
}

TEST(Messages, AsciiMessageTakesItsDomainsFromTheOwnAddresses) {
  // The sender's domain is that of the first own address on the origin's
  // node; the recipient's that of the own address chosen for the link.
  OutboundRun s;
  s.configure("ADDRESS 2:240/5.0@alpha 2:240/5.0@beta\n"
              "PECHOI comp.a x _ *2:240/10.0@beta\n");
  const std::vector<string> header = {"Newsgroups: comp.a", "Path: a!b", "Subject: Hi",
                                      "From: Jane Roe", "To: SYSOP",
                                      "Date: Fri, 5 Aug 05 07:08:09 GMT",
                                      "Message-ID: <1@x>"};
  s.add_bag("a.bag", {article(header, {"Hello", "World"}),
                      article({"Newsgroups: comp.a", "Subject: Bye", "From: Jim",
                               "Date: 1 Mrz 94 1:02:03"}, {"Bye"})});
  const auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;

  const string packet = s.packet("/00f0000a.3UT");
  const size_t start = packet.find("FOROK  \r\r");
  ASSERT_NE(start, string::npos);
  EXPECT_EQ(packet.substr(start + 9),
            "Jane Roe@alpha#2:240/5.0\rbeta#2:240/10.0\rHi\r20050805070809\rcomp.a\r\r\r"
            "Path: a!b\rDate: Fri, 5 Aug 05 07:08:09 GMT\rMessage-ID: <1@x>\r\r"
            "Newsgroups: comp.a\rSubject: Hi\rFrom: Jane Roe\rTo: SYSOP\rHello\rWorld\r" +
                kZero +
                "Jim@alpha#2:240/5.0\rAll@beta#2:240/10.0\rBye\r19941301010203\rcomp.a\r\r\r"
                "Date: 1 Mrz 94 1:02:03\r\rNewsgroups: comp.a\rSubject: Bye\rFrom: Jim\rBye\r" +
                kZero + kZero);
}

// One echomail message of comp.a from 2:240/5 to 2:240/10 around `piece`.
string echo_message(const string& subject, const string& piece) {
  const bool needs_cr = !piece.empty() && piece.back() != '\r';
  return packed_header() + "All" + kZero + "Jane Roe" + kZero + subject + kZero +
         "AREA:comp.a\r" + piece + (needs_cr ? "\r" : "") + "SEEN-BY: 240/5 10\r" +
         "\x01PATH: 240/5\r" + kZero;
}

TEST(Messages, AFailedWriteEndsTheRunAndLeavesTheLastCompleteMessage) {
  // The long article comes in two parts of about 63000 bytes. Written, the
  // second meets the file size limit in the middle of that message.
  OutboundRun s;
  s.configure("ADDRESS 2:240/5.0@fidonet\n"
              "BREAKLEN 63000\nPECHOI comp.a x _ 2:240/10.0@fidonet\n");
  std::vector<string> long_body;
  for (int i = 0; i < 2000; ++i) long_body.push_back("line " + std::to_string(i) + string(60, 'x'));
  s.add_bag("a.bag", {article(kHeader, {"Hello"}), article(kHeader, long_body)});
  testing_support::ProgramOptions options;
  options.file_size_limit = 65000;
  const auto result = s.run(options);
  // The first message is in the packet, but no sync point saw it on disk
  // before the stop: nothing counts as delivered, and the bag stays.
  EXPECT_EQ(result.exit_code, 11) << result.out << result.err;

  const string path = s.out("/00f0000a.OUT");
  const auto log = s.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Can't write " + path);
  EXPECT_TRUE(s.scratch.exists("in/a.bag"));

  // The first part as the reader cuts it: lines until 63000 bytes are
  // reached, written as one message.
  string part = article_text(kHeader, {});
  for (size_t i = 0; part.size() < 63000; ++i) part += long_body[i] + "\r";
  const string expected = echo_message("Hi", article_text(kHeader, {"Hello"})) +
                          echo_message("Hi", part);
  const string packet = s.packet("/00f0000a.OUT");
  ASSERT_GT(packet.size(), kBinaryHeader);
  EXPECT_EQ(packet.size(), kBinaryHeader + expected.size() + 2);
  EXPECT_TRUE(packet.substr(kBinaryHeader) == expected + kEnd);
}

}  // namespace

// Which links receive an article and from which own address: gateway areas
// serve every link in list order; other areas forward only what came from
// one of their links; the own address follows domain, zone, net and node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::binary_layout;
using testing_support::file_exists;
using testing_support::list_dir;
using testing_support::news;
using testing_support::OutboundRun;

string msgs_line(const std::vector<string>& log) {
  for (const string& line : log)
    if (line.rfind("Msgs: ", 0) == 0) return line.substr(0, line.find("  Sec:"));
  return "";
}

TEST(Routing, AnOrdinaryAreaForwardsOnlyWhenOneOfItsLinksIsTheOrigin) {
  struct Case {
    const char* links;
    std::vector<string> packets;
    const char* msgs;
  };
  // A news article comes from 0:0/0.0: only a link of that address opens
  // the gate, and it is itself passed over.
  const Case cases[] = {
      {"1:2/3.0@ 1:2/4.0@", {}, "Msgs: 1"},
      {"1:2/3.0@ 1:2/4.0@ 0:0/0.0@", {"00020003.OUT", "00020004.OUT"}, "Msgs: 3"},
      {"0:0/0.0@ 1:2/3.0@", {"00020003.OUT"}, "Msgs: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links);
    OutboundRun s;
    s.configure(string("ADDRESS 1:2/1.0@\nAREAMODE 0\nPECHOI comp.a x ") + c.links + "\n");
    s.add_bag("a.bag", {news("comp.a")});
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    EXPECT_EQ(list_dir(s.out("")), c.packets);
    EXPECT_EQ(msgs_line(s.log()), c.msgs);
    EXPECT_EQ(result.out.find("0:0/0.0"), string::npos);
    EXPECT_EQ(result.out.find("1:0/0.0"), string::npos);
    for (const string& p : c.packets)
      EXPECT_EQ(binary_layout(s.packet("/" + p)).messages.size(), 1u) << p;
    if (c.packets.empty()) {
      EXPECT_EQ(result.out.find("1:2/3.0"), string::npos);
    }
  }
}

TEST(Routing, CreatingAPacketDoesNotChangeWhereTheArticleCameFrom) {
  // Groups are served from the last named to the first: comp.a creates a
  // type 2.2 packet, whose header must not become the origin that gates
  // comp.b, an ordinary area opened by its 0:0/0.0 link.
  OutboundRun s;
  s.configure(
      "ADDRESS 1:2/1.0@\nPECHOI comp.a x _ 1:2/3.0@\nAREAMODE 0\n"
      "PECHOI comp.b x 0:0/0.0@ 1:2/5.0@\n");
  s.add_bag("a.bag", {news("comp.b,comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  EXPECT_EQ(list_dir(s.out("")), (std::vector<string>{"00020003.OUT", "00020005.OUT"}));
}

TEST(Routing, AGatewayAreaServesEveryLinkInListOrderAndALinkNamedTwiceTwice) {
  OutboundRun s;
  s.configure("ADDRESS 1:2/1.0@\nPECHOI comp.a x _ 1:2/3.0@ 1:2/4.0@ 1:2/3.0@\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  EXPECT_EQ(binary_layout(s.packet("/00020003.OUT")).messages.size(), 2u);
  EXPECT_EQ(binary_layout(s.packet("/00020004.OUT")).messages.size(), 1u);
  EXPECT_EQ(msgs_line(s.log()), "Msgs: 4");

  // Each address in 20 columns, then 20 backspaces, in the order served.
  const string back(20, '\b');
  const string shown = "1:2/3.0" + string(13, ' ') + back + "1:2/4.0" + string(13, ' ') + back +
                       "1:2/3.0" + string(13, ' ') + back;
  EXPECT_NE(result.out.find(shown), string::npos) << result.out;
}

TEST(Routing, AGroupServesEveryAreaOfItsNameInAnyCaseButOnlyTheFirstSendsToLinks) {
  OutboundRun s;
  s.configure(
      "ADDRESS 1:2/1.0@\nPECHOI comp.a x _ 1:2/3.0@\nPECHOI Comp.B x _ 1:2/5.0@\n"
      "PECHOI COMP.A x _ 1:2/4.0@\nPECHOI comp.ab x _ 1:2/6.0@\nPECHOI comp x _ 1:2/7.0@\n");
  s.add_bag("a.bag", {news("comp.b,Comp.a,co")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  EXPECT_EQ(binary_layout(s.packet("/00020003.OUT")).messages.size(), 1u);
  EXPECT_EQ(binary_layout(s.packet("/00020005.OUT")).messages.size(), 1u);
  EXPECT_FALSE(file_exists(s.out("/00020004.OUT")));
  EXPECT_FALSE(file_exists(s.out("/00020006.OUT")));
  EXPECT_FALSE(file_exists(s.out("/00020007.OUT")));

  std::vector<string> imported;
  for (const string& line : s.log())
    if (line.rfind("Imported ", 0) == 0) imported.push_back(line);
  const std::vector<string> expected = {"Imported 1 msgs to comp.a", "Imported 1 msgs to Comp.B",
                                        "Imported 1 msgs to COMP.A"};
  EXPECT_EQ(imported, expected);
}

TEST(Routing, OwnAddressOfThePacketHeaderAndOfTheMessage) {
  struct Case {
    const char* own;
    const char* link;
    const char* packet;
    uint16_t header_zone, header_net, header_node;  // origin of the 2.2 header
    const char* header_domain;
    uint16_t message_net, message_node;  // origin of the packed message
  };
  const char* const three = "1:100/1.0@fido 2:200/2.0@fido 1:100/2.0@other";
  const Case cases[] = {
      // Only 1:100/2 shares the domain; routing's own choice ignores it.
      {three, "1:100/9.0@other", "/00640009.OUT", 1, 100, 2, "other", 100, 1},
      {three, "2:999/9.0@fido", ".002/03e70009.OUT", 2, 200, 2, "fido", 200, 2},
      {three, "3:1/1.0@fido", ".003/00010001.OUT", 1, 100, 1, "fido", 100, 1},
      {three, "3:1/1.0@zz", ".003/00010001.OUT", 1, 100, 1, "fido", 100, 1},
      // Points are never compared.
      {"1:1/1.0@fido 1:1/2.0@fido", "1:1/2.7@fido", "/00010002.PNT/00000007.OUT", 1, 1, 2, "fido",
       1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    OutboundRun s;
    s.configure(string("ADDRESS ") + c.own + "\nPECHOI comp.a x _ " + c.link + "\n");
    s.add_bag("a.bag", {news("comp.a")});
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    const string bytes = s.packet(c.packet);
    ASSERT_GE(bytes.size(), 58u + 8u);
    EXPECT_EQ(testing_support::le16(bytes, 34), c.header_zone);
    EXPECT_EQ(testing_support::le16(bytes, 20), c.header_net);
    EXPECT_EQ(testing_support::le16(bytes, 0), c.header_node);
    EXPECT_EQ(bytes.substr(38, 8), (string(c.header_domain) + string(8, '\0')).substr(0, 8));
    EXPECT_EQ(testing_support::le16(bytes, 58 + 6), c.message_net);
    EXPECT_EQ(testing_support::le16(bytes, 58 + 2), c.message_node);
  }
}

TEST(Routing, ALinkOfZoneZeroIsServedAsZoneOne) {
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 0:280/10.0@\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string bytes = s.packet("/0118000a.OUT");
  EXPECT_EQ(testing_support::le16(bytes, 36), 1u);  // destination zone
  EXPECT_FALSE(file_exists(s.out(".000")));
  EXPECT_NE(result.out.find("1:280/10.0"), string::npos);
}

}  // namespace

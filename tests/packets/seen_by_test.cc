// SEEN-BY lines of echomail: every link of the area and one own address,
// sorted by net and node, wrapped after 65 characters.
#include <gtest/gtest.h>

#include <string>

#include "tests/packets/message_run.h"

namespace {

using std::string;
using testing_support::MessageRun;

// The SEEN-BY lines of the packed message written for the area's first link.
string seen_by_lines(MessageRun& m) {
  m.set_text("Hello\r");
  const string packet = m.write_packed(*m.area().links.front().link);
  const size_t from = packet.find("Hello\r") + 6;
  const size_t to = packet.find("\x01PATH: ");
  if (from < 6 || to == string::npos) return "(no message)";
  return packet.substr(from, to - from);
}

TEST(SeenBy, LinksAndOwnAddressSortedByNetThenNode) {
  MessageRun m;
  m.add_link(2, 240, 10);
  m.add_link(2, 240, 2);
  m.add_link(2, 250, 1);
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/2 5 10 250/1\r");
}

TEST(SeenBy, EqualEntriesAreKept) {
  {
    MessageRun m;
    m.set_own(1, 240, 5);
    m.add_link(1, 240, 10);
    m.add_link(2, 240, 10);
    EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 10 10\r");
  }
  {
    MessageRun m;
    m.set_own(1, 240, 5);
    m.add_link(2, 240, 10);
    m.add_link(2, 240, 10, 1);
    EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 10 10\r");
  }
  {
    MessageRun m;  // a link on the own node itself
    m.add_link(2, 240, 5);
    EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 5\r");
  }
}

TEST(SeenBy, NumbersCompareAsUnsigned16Bit) {
  MessageRun m;
  m.set_own(1, 40000, 1);
  m.add_link(1, 65535, 65535);
  m.add_link(1, 2, 40000);
  m.add_link(1, 2, 3);
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 2/3 40000 40000/1 65535/65535\r");
}

TEST(SeenBy, LineIsWrittenOnceItExceeds65Characters) {
  {
    MessageRun m;  // nets 100 to 110 as links, 111 as own address
    m.set_own(1, 111, 1);
    for (uint16_t net = 110; net >= 100; --net) m.add_link(1, net, 1);
    EXPECT_EQ(seen_by_lines(m),
              "SEEN-BY: 100/1 101/1 102/1 103/1 104/1 105/1 106/1 107/1 108/1 109/1\r"
              "SEEN-BY: 110/1 111/1\r");
  }
  {
    MessageRun m;  // 240/1 to 240/29 as links, 240/30 as own address
    m.set_own(1, 240, 30);
    for (uint16_t node = 1; node <= 29; ++node) m.add_link(1, 240, node);
    EXPECT_EQ(seen_by_lines(m),
              "SEEN-BY: 240/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\r"
              "SEEN-BY: 240/22 23 24 25 26 27 28 29 30\r");
  }
}

TEST(SeenBy, ALineOfExactly65CharactersTakesOneMoreEntry) {
  // 65 is not more than 65: the widest entry still joins, giving the
  // longest line there is, 77 characters.
  MessageRun m;
  m.set_own(1, 60001, 1);
  for (uint16_t node = 1; node <= 20; ++node) m.add_link(1, 1, node);
  m.add_link(1, 1, 100);
  m.add_link(1, 60000, 60000);
  const string first =
      "SEEN-BY: 1/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 100 60000/60000";
  ASSERT_EQ(first.size(), 77u);
  EXPECT_EQ(seen_by_lines(m), first + "\rSEEN-BY: 60001/1\r");
}

TEST(SeenBy, AnAreaOfMoreLinksThanTheStackTableHolds) {
  MessageRun m;  // 240/40 down to 240/1 as links, 240/41 as own address
  m.set_own(1, 240, 41);
  for (uint16_t node = 40; node >= 1; --node) m.add_link(1, 240, node);
  EXPECT_EQ(seen_by_lines(m),
            "SEEN-BY: 240/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\r"
            "SEEN-BY: 240/22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39\r"
            "SEEN-BY: 240/40 41\r");
}

TEST(SeenBy, EachMessageGetsTheLinesOfItsOwnLinks) {
  // The lines of one message are kept for the next: a change of links must
  // not leave the old ones in use, however much of the table stays alike.
  MessageRun m;
  m.add_link(2, 240, 10);
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 10\r");
  m.add_link(2, 240, 7);
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 7 10\r");
  m.area().links.front().link->node = 11;
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 240/5 7 11\r");
}

TEST(SeenBy, AnAddressInNetZeroIsListedLikeAnyOther) {
  // The own address 0:0/0 that a configuration without address gets.
  MessageRun m;
  m.set_own(0, 0, 0, string(""));
  m.add_link(2, 240, 10);
  m.add_link(2, 0, 3);
  EXPECT_EQ(seen_by_lines(m), "SEEN-BY: 0/0 3 240/10\r");
}

}  // namespace

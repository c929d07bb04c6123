// Address lists: own addresses of "address" lines, links of area lines and
// the table of distinct links they share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gateway/config/address_list.h"
#include "tests/config/config_text.h"

namespace {

using config_tests::read_text;
using glomby::Link;

// The values a test expects of one parsed address. The rows below fill it by position, so the
// order of the fields is part of every row: {2, 280, 10, 0, kind, domain, password} stands for
// 2:280/10.0.
struct Address {
  uint16_t zone, net, node, point;
  glomby::PacketKind kind;
  // Absent and empty are different values here. An own address written without "@" is expected to
  // have the domain "", while a link whose domain is empty is expected to have std::nullopt.
  std::optional<std::string> domain;
  // For an own address std::nullopt means that no "!" was given and "" that nothing followed it:
  // 2:280/10.0@ against 2:280/11.0@!.
  std::optional<std::string> password;
};

// Compares all seven fields exactly, letter case included. The rows can therefore check which
// spelling the table kept, although the reader treats "x" and "X" as the same domain.
bool operator==(const Link& link, const Address& a) {
  return link.zone == a.zone && link.net == a.net && link.node == a.node &&
         link.point == a.point && link.packet_kind == a.kind && link.domain == a.domain &&
         link.password == a.password;
}

std::string text(const Link& link) {
  return std::to_string(link.packet_kind) + " " + std::to_string(link.zone) + ":" +
         std::to_string(link.net) + "/" + std::to_string(link.node) + "." +
         std::to_string(link.point) + "@" + link.domain.value_or("<none>") + "!" +
         link.password.value_or("<none>");
}

// One configuration text and the own addresses it must give. Bad addresses are simply left out of
// `own`, and the order is that of the file.
struct OwnCase {
  const char* name;
  std::string text;
  std::vector<Address> own;
  // Rows that leave this out expect false, that is, at least one good address in the text.
  bool defaulted = false;
};

TEST(OwnAddresses, Lists) {
  // Some rows worth tracing: after 3:1/4.5@fido the word 6/7!pw takes zone 3 and point 0, giving
  // 3:6/7.0 with the password "pw". Each number must fit 16 bits, so 65535 passes and 65536 does
  // not. The password starts after the first "!", and a further "!" belongs to it. Nothing is cut
  // to 8 characters here, unlike in the links of area lines.
  const OwnCase cases[] = {
      {"two lines in file order",
       "ADDRESS 1:2/3.4@a S5:6/7.8@b +9:10/11.0@c\n"
       "address *12:13/14.15@d #16:17/18.0@e s19:20/21.0@f\n",
       {{1, 2, 3, 4, glomby::type_2_2, "a", std::nullopt},
        {5, 6, 7, 8, glomby::stoneage, "b", std::nullopt},
        {9, 10, 11, 0, glomby::type_2_plus, "c", std::nullopt},
        {12, 13, 14, 15, glomby::type_3_ascii, "d", std::nullopt},
        {16, 17, 18, 0, glomby::type_2_3, "e", std::nullopt},
        // A lower-case "s" is no prefix, and "s19" no zone: the address is bad.
        }},
      {"domain and password whole",
       "ADDRESS 2:280/10.0@fidonetwork!secretpassword!x\n",
       {{2, 280, 10, 0, glomby::type_2_2, "fidonetwork", "secretpassword!x"}}},
      {"empty domain, empty password",
       "ADDRESS 2:280/10.0@ 2:280/11.0@!\n",
       {{2, 280, 10, 0, glomby::type_2_2, "", std::nullopt},
        {2, 280, 11, 0, glomby::type_2_2, "", ""}}},
      {"2D, 3D, 4D and 5D forms, the zone of the address before",
       "ADDRESS 2:5020/9999 5020/1.2 2:5020/3.0 3:1/4.5@fido 6/7!pw 1:2/3@d!p\n",
       {{2, 5020, 9999, 0, glomby::type_2_2, "", std::nullopt},
        {2, 5020, 1, 2, glomby::type_2_2, "", std::nullopt},
        {2, 5020, 3, 0, glomby::type_2_2, "", std::nullopt},
        {3, 1, 4, 5, glomby::type_2_2, "fido", std::nullopt},
        {3, 6, 7, 0, glomby::type_2_2, "", "pw"},
        {1, 2, 3, 0, glomby::type_2_2, "d", "p"}}},
      {"a field that does not fit or is no number makes the address bad",
       "ADDRESS 65536:1/1 1:65536/1 1:1/70000 1:1/1.65536 2:5020/x.0 2:5020/1. 2:/1 1:x/1 "
       "1:1/1.0@x 65535:65535/65535.65535\n",
       {{1, 1, 1, 0, glomby::type_2_2, "x", std::nullopt},
        {65535, 65535, 65535, 65535, glomby::type_2_2, "", std::nullopt}}},
      {"without a zone before it, a 2D address is bad",
       "ADDRESS 5020/1 2:5020/2\n",
       {{2, 5020, 2, 0, glomby::type_2_2, "", std::nullopt}}},
      {"the list on the next line that is neither empty nor a comment",
       "ADDRESS\n\n; here\n  2:280/10.0@fidonet\n",
       {{2, 280, 10, 0, glomby::type_2_2, "fidonet", std::nullopt}}},
      {"continuation, words after the dash ignored",
       "ADDRESS 1:1/1.0@a - 9:9/9.0@ignored\n\n; c\n   2:2/2.0@b -\n3:3/3.0@c\n",
       {{1, 1, 1, 0, glomby::type_2_2, "a", std::nullopt},
        {2, 2, 2, 0, glomby::type_2_2, "b", std::nullopt},
        {3, 3, 3, 0, glomby::type_2_2, "c", std::nullopt}}},
      {"a dash before the first address continues too",
       "ADDRESS -\n1:1/1.0@a\n",
       {{1, 1, 1, 0, glomby::type_2_2, "a", std::nullopt}}},
      {"stray words are skipped, the rest read",
       "ADDRESS fidonet 2:280/10.0@x 1:2.3/4@z 3:1/2.0@w\n",
       {{2, 280, 10, 0, glomby::type_2_2, "x", std::nullopt},
        {3, 1, 2, 0, glomby::type_2_2, "w", std::nullopt}}},
      {"none given: 0:0/0.0 with an empty domain",
       "INBOUND /in\n",
       {{0, 0, 0, 0, glomby::type_2_2, "", std::nullopt}},
       true},
      {"only stray words: the default",
       "ADDRESS fidonet 2:280/x\n",
       {{0, 0, 0, 0, glomby::type_2_2, "", std::nullopt}},
       true},
      {"a dash and then the end of the file",
       "ADDRESS -\n; nothing more\n",
       {{0, 0, 0, 0, glomby::type_2_2, "", std::nullopt}},
       true},
  };
  for (const OwnCase& c : cases) {
    // The checks are shared by every row, so a failure needs the row's name to be traced to its
    // text.
    SCOPED_TRACE(c.name);
    auto result = read_text(c.text);
    const auto& own = result.config().own_addresses;
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same i. It
    // ends the whole test, so later rows do not run then.
    ASSERT_EQ(own.size(), c.own.size());
    for (size_t i = 0; i < own.size(); ++i) EXPECT_TRUE(own[i] == c.own[i]) << "address " << i << ": " << text(own[i]);
    // Tells the default 0:0/0.0 apart from the same address written in the file; the list alone
    // looks the same in both cases.
    EXPECT_EQ(result.config().address_defaulted, c.defaulted);
    // No row has an area line, so an entry here could only be an own address put into the table of
    // links.
    EXPECT_TRUE(result.config().link_table.empty());
  }
}

TEST(OwnAddresses, ABadAddressIsNamedWithItsLine) {
  auto result = read_text("; own\nADDRESS fidonet 2:280/10.0@x -\n\t2:280/70000\n");
  // The whole output is compared, so the order of the messages and their "\n\r" endings count.
  // "Parsing address" appears once, though the list covers two lines.
  EXPECT_EQ(result.console,
            "Parsing address\n\rLine 2 of the configuration: bad address \"fidonet\" skipped\n\r"
            "Line 3 of the configuration: bad address \"2:280/70000\" skipped\n\r");
  ASSERT_EQ(result.config().problems.size(), 2u);
  EXPECT_EQ(result.config().problems[1].line, 3u);
}

// The links of each area, as indexes into link_table.
std::vector<std::vector<size_t>> link_indexes(const glomby::Config& config) {
  // Entries are matched by their place in memory, not by value, so this also shows that areas
  // share one entry. The config must be the one that was read: the entries of a copied table have
  // other addresses.
  std::vector<std::vector<size_t>> all;
  for (const glomby::Area& area : config.areas) {
    std::vector<size_t> indexes;
    for (const glomby::LinkRef& ref : area.links) {
      size_t i = 0;
      while (i < config.link_table.size() && &config.link_table[i] != ref.link) ++i;
      indexes.push_back(i);  // link_table.size() when it points elsewhere
    }
    // An area without links adds an empty list, which keeps position n here equal to area n of the
    // config.
    all.push_back(indexes);
  }
  return all;
}

// Area lines, the distinct links they must leave in the table in order of first appearance, and
// for each area the indexes of its links. {{0, 1, 2}, {3}} means three links in the first area and
// a fourth, new one in the second.
struct LinkCase {
  const char* name;
  std::string lines;  // area lines
  std::vector<Address> table;
  std::vector<std::vector<size_t>> areas;
};

TEST(Links, TheTableOfDistinctLinks) {
  // Equality is tested after the cut to 8 characters and without regard to case:
  // fidonetwork!password12 becomes fidonetw!password, which FIDONETW!PASSWORD then matches. The
  // table keeps the spelling of the link that came first.
  const LinkCase cases[] = {
      {"one link shared by two areas",
       "SECHOI a /a _ 2:280/11.0@fidonet\nPECHOI b x _ 2:280/11.0@fidonet\n",
       {{2, 280, 11, 0, glomby::type_2_2, "fidonet", std::nullopt}},
       {{0}, {0}}},
      {"another prefix is another link",
       "SECHOI a /a _ 2:280/11.0@fidonet\nPECHOI b x _ +2:280/11.0@fidonet\n",
       {{2, 280, 11, 0, glomby::type_2_2, "fidonet", std::nullopt},
        {2, 280, 11, 0, glomby::type_2_plus, "fidonet", std::nullopt}},
       {{0}, {1}}},
      {"named twice in one area: twice in its list, once in the table",
       "SECHOI a /a _ 1:1/1.0@x 1:1/1.0@X\n",
       {{1, 1, 1, 0, glomby::type_2_2, "x", std::nullopt}},
       {{0, 0}}},
      {"domain and password cut to 8 characters before they are compared",
       "SECHOI a /a _ 1:1/1.0@fidonetwork!password12 1:1/1.0@FIDONETW!PASSWORD\n",
       {{1, 1, 1, 0, glomby::type_2_2, "fidonetw", "password"}},
       {{0, 0}}},
      {"empty domain and password are none, and equal to absent",
       "SECHOI a /a _ 1:1/1.0@! 1:1/1.0@\n",
       {{1, 1, 1, 0, glomby::type_2_2, std::nullopt, std::nullopt}},
       {{0, 0}}},
      {"another password is another link",
       "SECHOI a /a _ 1:1/1.0@x!one 1:1/1.0@x!two 1:1/1.0@x\n",
       {{1, 1, 1, 0, glomby::type_2_2, "x", "one"},
        {1, 1, 1, 0, glomby::type_2_2, "x", "two"},
        {1, 1, 1, 0, glomby::type_2_2, "x", std::nullopt}},
       {{0, 1, 2}}},
      {"continued on the next line, a stray word skipped",
       "SECHOI a /a _ 9:999/2.0@fidonet word -\n  +9:999/3.0@fidonet *9:998/7.1@fidonet\n"
       "PECHOI b x B #9:999/2.0@fidonet\n",
       {{9, 999, 2, 0, glomby::type_2_2, "fidonet", std::nullopt},
        {9, 999, 3, 0, glomby::type_2_plus, "fidonet", std::nullopt},
        {9, 998, 7, 1, glomby::type_3_ascii, "fidonet", std::nullopt},
        {9, 999, 2, 0, glomby::type_2_3, "fidonet", std::nullopt}},
       {{0, 1, 2}, {3}}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One own address stands ahead of the row's lines, so a link that strayed into own_addresses
    // would make two.
    auto result = read_text("ADDRESS 1:1/100.0@own\n" + c.lines);
    const auto& table = result.config().link_table;
    ASSERT_EQ(table.size(), c.table.size());
    for (size_t i = 0; i < table.size(); ++i) EXPECT_TRUE(table[i] == c.table[i]) << "entry " << i << ": " << text(table[i]);
    // A link that points outside the table gets the index table.size(), which no row expects, so
    // it fails here as well.
    EXPECT_EQ(link_indexes(result.config()), c.areas);
    // Links never become own addresses.
    EXPECT_EQ(result.config().own_addresses.size(), 1u);
  }
}

// intern_link alone: the first equal entry wins and entries never move.
TEST(Links, InternKeepsEntriesInPlace) {
  // A deque that grows at its ends leaves its elements where they are. The areas hold plain
  // pointers to the entries, which a vector would invalidate when it reallocates.
  std::deque<Link> table;
  Link a;
  a.zone = 2;
  a.domain = "Fido";
  Link* first = glomby::intern_link(table, a);
  // The nodes 1 to 100 make these links differ from one another, so each adds an entry while
  // `first` is still held.
  for (int i = 0; i < 100; ++i) {
    Link other;
    other.node = static_cast<uint16_t>(i + 1);
    glomby::intern_link(table, other);
  }
  // Differs from the first link in the case of its domain only, so it must be found and not added.
  Link same = a;
  same.domain = "FIDO";
  // Compares pointers: an equal link at another place would not do.
  EXPECT_EQ(glomby::intern_link(table, same), first);
  // The first link and the 100 others; the last call added nothing.
  EXPECT_EQ(table.size(), 101u);
  // Read through the old pointer after the table has grown, and still in the first spelling: a
  // match does not overwrite the entry.
  EXPECT_EQ(first->domain, "Fido");
}

}  // namespace

// Packet files in whole runs: where each link's packet goes, the header of
// each kind, appending in a later run, links that share a packet file, the
// completion of a missing password and the header trace.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::ascii_layout;
using testing_support::binary_layout;
using testing_support::file_exists;
using testing_support::news;
using testing_support::OutboundRun;
using testing_support::PacketLayout;

// Low byte first, the order of the header's number fields: w16(280), which is 0x0118, gives the
// bytes 18 01.
string w16(uint16_t v) { return string{char(v & 0xFF), char(v >> 8)}; }
string zeros(size_t n) { return string(n, '\0'); }
// Pads with zeros, then cuts, so the result is 8 bytes for any input: "secret" gets two zero bytes
// behind it, an empty text gives eight zeros, and a text of 8 or more keeps its first 8 without a
// terminator.
string field8(const string& text) { return (text + zeros(8)).substr(0, 8); }

// Keeps the order of the log, so that callers can compare the result with a whole expected list
// and catch a wrong order or an extra line as well as a missing one.
std::vector<string> lines_starting(const std::vector<string>& log, const string& prefix) {
  std::vector<string> found;
  for (const string& line : log)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// The six date words of a type 2 or 2+ header for `t` in local time.
string date_words(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  // The year is written in full, but the month stays as struct tm counts it, from 0: January is 0
  // and December 11.
  return w16(uint16_t(tm.tm_year + 1900)) + w16(uint16_t(tm.tm_mon)) + w16(uint16_t(tm.tm_mday)) +
         w16(uint16_t(tm.tm_hour)) + w16(uint16_t(tm.tm_min)) + w16(uint16_t(tm.tm_sec));
}

// True when `header` equals `before_date` + the date of some second in
// [from, to] + `after_date`.
bool dated_header_matches(const string& header, const string& before_date,
                          const string& after_date, time_t from, time_t to) {
  // The second in which the run stamped the header isn't known, so each one between the two clock
  // readings is tried. With `from` later than `to` nothing is tried and the result is false.
  for (time_t t = from; t <= to; ++t)
    if (header == before_date + date_words(t) + after_date) return true;
  return false;
}

// Four links whose addresses differ only in zone, point or kind must end up in four files. The
// second run then has to find those same files and add to them.
TEST(PacketFile, EachLinkHasItsPathAndALaterRunAppendsWithoutASecondHeader) {
  OutboundRun s;
  s.configure(
      "ADDRESS 1:1/1.0@fidonet\n"
      "PECHOI comp.a x _ 1:280/10.0@fidonet 2:280/10.0@fidonet 1:280/10.5@fidonet "
      "*1:280/10.0@fidonet\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto first = s.run();
  EXPECT_EQ(first.exit_code, 20) << first.out << first.err;

  // Net 280 and node 10 in hex make 0118000a. The link in zone 2, which isn't the zone of the own
  // address, goes to a directory with .002 behind the outbound's name; point 5 gets a file of its
  // own in the node's .PNT directory; the ASCII link differs from the first by its extension
  // alone. The order is that of the links in the configuration, which the comparison with the log
  // relies on.
  const std::vector<string> packets = {"/0118000a.OUT", ".002/0118000a.OUT",
                                       "/0118000a.PNT/00000005.OUT", "/0118000a.3UT"};
  std::vector<string> creating;
  for (const string& p : packets) creating.push_back("Creating packet " + s.out(p));
  EXPECT_EQ(lines_starting(s.log(), "Creating packet"), creating);

  s.add_bag("b.bag", {news("comp.a", "Again\n")});
  auto second = s.run();
  EXPECT_EQ(second.exit_code, 20) << second.out << second.err;
  const auto log = s.log();
  // The log still holds the first run's lines at this point, so an unchanged list means that the
  // second run added none.
  EXPECT_EQ(lines_starting(log, "Creating packet"), creating) << "no packet created anew";
  EXPECT_TRUE(lines_starting(log, "Repaired").empty());

  // Stops before the fourth packet, which is ASCII and has no binary header; it is looked at after
  // the loop.
  for (size_t i = 0; i < 3; ++i) {
    const string bytes = s.packet(packets[i]);
    PacketLayout layout = binary_layout(bytes);
    EXPECT_EQ(layout.messages.size(), 2u) << packets[i];
    EXPECT_TRUE(layout.whole) << packets[i];
    // A type 2.2 header is 58 bytes long and ends in "QZR" and a zero byte, which puts the mark at
    // offset 54. The search from 55 on would meet the mark of a second header.
    EXPECT_EQ(bytes.find("QZR"), 54u) << "one header only in " << packets[i];
    EXPECT_EQ(bytes.find("QZR", 55), string::npos) << packets[i];
  }
  const auto ascii = ascii_layout(s.packet("/0118000a.3UT"));
  EXPECT_EQ(ascii.messages.size(), 2u);
  EXPECT_TRUE(ascii.whole);
  // Starts at 1 to step over the "3ASCII" that opens the file; a later one would be a second
  // header.
  EXPECT_EQ(s.packet("/0118000a.3UT").find("3ASCII", 1), string::npos);
}

TEST(PacketFile, AnOutboundPathLongerThanNinetyNineCharactersIsKeptWhole) {
  OutboundRun s;
  // The parent is made here, which leaves the run just the last directory to make. The two names
  // of 60 characters alone take the path past 99.
  const string parent = s.scratch.path(string(60, 'a'));
  s.scratch.make_dir(string(60, 'a'));
  const string outbound = parent + "/" + string(60, 'b');  // made by the run
  s.configure("ADDRESS 1:1/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n", outbound);
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  ASSERT_TRUE(file_exists(outbound + "/0118000a.OUT"));
  EXPECT_EQ(binary_layout(testing_support::read_file(outbound + "/0118000a.OUT")).messages.size(),
            1u);
}

// The header holds the time of the run, so it can't be compared with one fixed string. The clock
// is read before and after the run, and the date may be that of any second between the two.
TEST(PacketFile, TypeTwoPlusHeaderOfTheExample) {
  OutboundRun s;
  s.configure("ADDRESS 2:280/1.0@\nPECHOI comp.a x _ +2:280/2.5@\n");
  s.add_bag("a.bag", {news("comp.a")});
  const time_t from = time(nullptr);
  auto result = s.run();
  const time_t to = time(nullptr);
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string bytes = s.packet("/01180002.PNT/00000005.OUT");
  ASSERT_GE(bytes.size(), 60u);
  const string before = w16(1) + w16(2);
  // What follows the 4 bytes of node numbers and the 12 of the date: 42 bytes, 58 in all.
  // w16(0x0300) and w16(3) are one value in both byte orders, 00 03 and 03 00. The points 0 and 5
  // come right before the mark, whose length is given because a string made from the bare literal
  // would stop at the zero byte.
  const string after = w16(9600) + w16(2) + w16(280) + w16(280) + zeros(2) + zeros(8) + w16(2) +
                       w16(2) + w16(0) + w16(0x0300) + zeros(2) + w16(3) + w16(2) + w16(2) +
                       w16(0) + w16(5) + string("QZR\0", 4);
  EXPECT_TRUE(dated_header_matches(bytes.substr(0, 58), before, after, from, to));
  EXPECT_TRUE(binary_layout(bytes).whole);
}

TEST(PacketFile, StoneageHeaderHasNoZonesBeyondItsFirstCopyAndAZeroFill) {
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@fidonet\nPECHOI comp.a x _ S1:280/10.0@fidonet!pw\n");
  s.add_bag("a.bag", {news("comp.a")});
  const time_t from = time(nullptr);
  auto result = s.run();
  const time_t to = time(nullptr);
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string bytes = s.packet("/0118000a.OUT");
  ASSERT_GE(bytes.size(), 60u);
  // The same layout as 2+ up to the zones at offsets 34 to 37. The 20 bytes after them, where 2+
  // has its second pair of zones, the points and the mark, must be zero.
  const string after = w16(9600) + w16(2) + w16(280) + w16(280) + zeros(2) + field8("pw") +
                       w16(1) + w16(1) + zeros(20);
  EXPECT_TRUE(dated_header_matches(bytes.substr(0, 58), w16(1) + w16(10), after, from, to));
}

// These two kinds have points where the others have the date, so the headers don't depend on the
// clock and are compared byte for byte.
TEST(PacketFile, TypeTwoTwoAndTwoThreeHeadersCarryPointsPasswordsAndDomains) {
  OutboundRun s;
  s.configure(
      "ADDRESS 1:280/1.0@fidonetwork\n"
      "PECHOI comp.a x _ 1:280/10.0@fidonetwork!secret #1:280/11.3@othernet!12345678 "
      "1:280/12.0@\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string qzr("QZR\0", 4);

  // Node 1, node 10, then both points, here 0. The domain "fidonetwork" is longer than its field
  // and is cut to "fidonetw", with no zero byte behind it.
  const string two_two = w16(1) + w16(10) + w16(0) + w16(0) + zeros(8) + w16(2) + w16(2) +
                         w16(280) + w16(280) + zeros(2) + field8("secret") + w16(1) + w16(1) +
                         "fidonetw" + "fidonetw" + qzr;
  EXPECT_EQ(s.packet("/0118000a.OUT").substr(0, 58), two_two);

  // Only one own address: it serves the link of another domain as well.
  const string two_three = w16(1) + w16(11) + w16(0) + w16(3) + zeros(8) + w16(3) + w16(2) +
                           w16(280) + w16(280) + zeros(2) + "12345678" + w16(1) + w16(1) +
                           "fidonetw" + "othernet" + qzr;
  EXPECT_EQ(s.packet("/0118000b.PNT/00000003.OUT").substr(0, 58), two_three);

  // A link without a domain leaves its domain field zero.
  const string no_domain = w16(1) + w16(12) + w16(0) + w16(0) + zeros(8) + w16(2) + w16(2) +
                           w16(280) + w16(280) + zeros(2) + zeros(8) + w16(1) + w16(1) +
                           "fidonetw" + zeros(8) + qzr;
  EXPECT_EQ(s.packet("/0118000c.OUT").substr(0, 58), no_domain);
}

// An ASCII header is made of lines ended by a carriage return. A missing password leaves an empty
// line, and a missing domain leaves the address starting with "#".
TEST(PacketFile, AsciiHeaderLines) {
  struct Case {
    const char* own;
    const char* link;
    const char* header;
  };
  // In the second case the same domain appears in two lengths: the own address keeps "fidonetwork"
  // whole, while the link's is cut to "fidonetw".
  const Case cases[] = {
      {"1:280/1.0@fidonet", "*1:280/10.0@fidonet",
       "3ASCII\rfidonet#1:280/1.0\rfidonet#1:280/10.0\rGLOMBY 0.2\r\r\rFOROK  \r\r"},
      {"1:280/1.0@fidonetwork", "*1:280/10.0@fidonetwork!pw",
       "3ASCII\rfidonetwork#1:280/1.0\rfidonetw#1:280/10.0\rGLOMBY 0.2\rpw\r\rFOROK  \r\r"},
      {"1:280/1.0@", "*1:280/10.0@", "3ASCII\r#1:280/1.0\r#1:280/10.0\rGLOMBY 0.2\r\r\rFOROK  \r\r"},
  };
  for (const Case& c : cases) {
    OutboundRun s;
    s.configure(string("ADDRESS ") + c.own + "\nPECHOI comp.a x _ " + c.link + "\n");
    s.add_bag("a.bag", {news("comp.a")});
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    const string bytes = s.packet("/0118000a.3UT");
    // strlen is enough for the length, as the expected headers contain no zero byte.
    EXPECT_EQ(bytes.substr(0, strlen(c.header)), c.header) << c.link;
    const auto layout = ascii_layout(bytes);
    EXPECT_EQ(layout.header, c.header) << c.link;
    EXPECT_EQ(layout.messages.size(), 1u) << c.link;
    EXPECT_TRUE(layout.whole) << c.link;
  }
}

// Both links lead to 0118000a.OUT but ask for different header kinds. The first one named writes
// the header, and the second adds its copy of the article behind it, hence two messages from one
// article.
TEST(PacketFile, LinksOfOneAddressShareThePacketThatTheFirstCreated) {
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ S1:280/10.0@ +1:280/10.0@\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string bytes = s.packet("/0118000a.OUT");
  PacketLayout layout = binary_layout(bytes);
  EXPECT_EQ(layout.messages.size(), 2u);
  EXPECT_TRUE(layout.whole);
  // A 2+ header could not pass here: it has non-zero bytes in this range, among them the mark at
  // offset 54.
  EXPECT_EQ(bytes.substr(38, 20), zeros(20)) << "a stoneage header, not 2+";
  EXPECT_EQ(lines_starting(s.log(), "Creating packet").size(), 1u);
}

// A file of no bytes counts neither as new nor as damaged: it gets its header, but the log has no
// "Creating packet" and no "Repaired" line for it.
TEST(PacketFile, AnEmptyExistingPacketGetsAHeaderWithoutBeingCreated) {
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n");
  s.scratch.write("out/0118000a.OUT", "");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const string bytes = s.packet("/0118000a.OUT");
  EXPECT_EQ(bytes.find("QZR"), 54u);
  EXPECT_EQ(binary_layout(bytes).messages.size(), 1u);
  EXPECT_TRUE(lines_starting(s.log(), "Creating packet").empty());
  EXPECT_TRUE(lines_starting(s.log(), "Repaired").empty());
}

TEST(PacketFile, AMissingPasswordComesOnlyFromAnEarlierEntryOfTheSameAddressAndDomain) {
  struct Case {
    const char* first_area_link;  // comp.a, named first in the file
    const char* served_link;      // comp.b, which receives the article
    const char* password;
  };
  // The first pair differs just in the case of the domain, which still counts as the same one, so
  // "pw" is taken over. The second differs in the domain and the third in the point, and both
  // leave the password empty.
  const Case cases[] = {
      {"1:280/10.0@fidonet!pw", "1:280/10.0@FidoNet", "pw"},
      {"1:280/10.0@othernet!pw", "1:280/10.0@fidonet", ""},
      {"1:280/10.5@fidonet!pw", "1:280/10.0@fidonet", ""},
  };
  for (const Case& c : cases) {
    OutboundRun s;
    s.configure(string("ADDRESS 1:280/1.0@fidonet\nPECHOI comp.a x _ ") + c.first_area_link +
                "\nPECHOI comp.b x _ " + c.served_link + "\n");
    // The article goes to comp.b alone, so the entry that has the password is never served itself
    // and can't be the one that wrote the header.
    s.add_bag("a.bag", {news("comp.b")});
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    // The password field is the 8 bytes from offset 26, behind 26 bytes of nodes, points, fill,
    // type words and nets. For an empty password field8 gives eight zeros.
    EXPECT_EQ(s.packet("/0118000a.OUT").substr(26, 8), field8(c.password)) << c.first_area_link;
  }

  // The entry with the password comes after the link: nothing to take.
  OutboundRun s;
  s.configure(
      "ADDRESS 1:280/1.0@fidonet\nPECHOI comp.a x _ 1:280/10.0@fidonet\n"
      "PECHOI comp.b x _ 1:280/10.0@fidonet!pw\n");
  s.add_bag("a.bag", {news("comp.a")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  EXPECT_EQ(s.packet("/0118000a.OUT").substr(26, 8), zeros(8));
}

// AREAMODE applies to the areas named after it: comp.a under 3 is traced, comp.b under 2 is not.
TEST(PacketFile, HeaderTraceForEveryServedLinkNeverShowsThePassword) {
  OutboundRun s;
  s.configure(
      "ADDRESS 1:280/1.0@fidonet\n"
      "AREAMODE 3\n"
      "PECHOI comp.a x _ 1:280/10.0@fidonet!secret +1:280/11.0@!secret S1:280/12.0@!secret "
      "*1:280/13.0@fidonet!secret #1:280/14.0@fidonet!secret\n"
      "AREAMODE 2\n"
      "PECHOI comp.b x _ 1:280/20.0@fidonet!secret\n");
  s.add_bag("a.bag", {news("comp.a"), news("comp.a", "Again\n"), news("comp.b")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;

  // In the order of the links. Each kind shows as much of an address as its header holds: 2+ has
  // no domain, and stoneage has neither domain nor point. Nothing follows the "!" where the
  // configuration has the password.
  const std::vector<string> one_article = {
      "Type 2.2: To:1:280/10.0@fidonet! From:1:280/1.0@fidonet",
      "Type 2+: To:1:280/11.0!  From:1:280/1.0",
      "Type Stoneage: To:1:280/12! From:1:280/1",
      "Type 3(FSC-0065): To:1:280/13.0@fidonet! From:1:280/1.0@fidonet",
      "Type 2.3: To:1:280/14.0@fidonet! From:1:280/1.0@fidonet",
  };
  std::vector<string> expected = one_article;
  // The trace comes once per article and link, not once per header written, so the second article
  // to comp.a repeats all five lines although the packets exist by then.
  expected.insert(expected.end(), one_article.begin(), one_article.end());
  const auto log = s.log();
  EXPECT_EQ(lines_starting(log, "Type "), expected);
  // Searches the whole log file, not just the trace lines.
  EXPECT_EQ(s.scratch.read("gate.log").find("secret"), string::npos);
  // Node 20 is 0x14. The packet shows that comp.b was served, so its absence from the trace is due
  // to the mode and not to an article that went nowhere.
  EXPECT_TRUE(file_exists(s.out("/01180014.OUT")));
}

}  // namespace

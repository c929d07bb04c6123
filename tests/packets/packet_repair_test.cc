// Damaged packets: a packet that a dead run left ending inside a message,
// without its end marker or with bytes behind it is cut back to its last
// complete message on its first open; a write that fails leaves the packet
// readable up to its last complete message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::ascii_layout;
using testing_support::binary_layout;
using testing_support::news;
using testing_support::OutboundRun;
using testing_support::PacketLayout;

std::vector<string> repaired_lines(const std::vector<string>& log) {
  std::vector<string> found;
  for (const string& line : log)
    if (line.rfind("Repaired ", 0) == 0) found.push_back(line);
  return found;
}

TEST(PacketRepair, ABinaryPacketIsCutBackToItsLastCompleteMessage) {
  enum Damage { cut_inside_second, drop_marker, drop_half_marker, cut_inside_header, trailing };
  struct Case {
    const char* name;
    Damage damage;
    size_t kept_messages;  // of the two the first run wrote
  };
  const Case cases[] = {
      {"cut inside the second message", cut_inside_second, 1},
      {"end marker missing", drop_marker, 2},
      {"half the end marker missing", drop_half_marker, 2},
      {"cut inside the header", cut_inside_header, 0},
      {"bytes behind the end marker", trailing, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutboundRun s;
    s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n");
    s.add_bag("a.bag", {news("comp.a"), news("comp.a", "Second\n")});
    ASSERT_EQ(s.run().exit_code, 20);
    const string path = s.out("/0118000a.OUT");
    const string whole = s.packet("/0118000a.OUT");
    const PacketLayout layout = binary_layout(whole);
    ASSERT_EQ(layout.messages.size(), 2u);
    ASSERT_TRUE(layout.whole);

    string damaged;
    switch (c.damage) {
      case cut_inside_second: damaged = whole.substr(0, layout.messages[1] + 40); break;
      case drop_marker: damaged = whole.substr(0, whole.size() - 2); break;
      case drop_half_marker: damaged = whole.substr(0, whole.size() - 1); break;
      case cut_inside_header: damaged = whole.substr(0, 30); break;
      case trailing: damaged = whole + "junk"; break;
    }
    testing_support::write_file(path, damaged);

    s.add_bag("b.bag", {news("comp.a", "Third\n")});
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    EXPECT_EQ(repaired_lines(s.log()), std::vector<string>{"Repaired " + path});

    const string after = s.packet("/0118000a.OUT");
    const PacketLayout repaired = binary_layout(after);
    EXPECT_TRUE(repaired.whole);
    ASSERT_EQ(repaired.messages.size(), c.kept_messages + 1);
    if (c.kept_messages > 0) {
      const size_t kept = c.kept_messages == 1 ? layout.messages[1] : layout.end;
      EXPECT_EQ(after.substr(0, kept), whole.substr(0, kept));
    }
    EXPECT_EQ(after.find("QZR", 55), string::npos) << "one header";
  }
}

TEST(PacketRepair, AnAsciiPacketIsCutBackToItsLastCompleteMessage) {
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@fidonet\nPECHOI comp.a x _ *1:280/10.0@fidonet\n");
  s.add_bag("a.bag", {news("comp.a"), news("comp.a", "Second\n")});
  ASSERT_EQ(s.run().exit_code, 20);
  const string path = s.out("/0118000a.3UT");
  const string whole = s.packet("/0118000a.3UT");
  const auto layout = ascii_layout(whole);
  ASSERT_EQ(layout.messages.size(), 2u);
  const size_t first_end = layout.header.size() + layout.messages[0].size() + 1;
  testing_support::write_file(path, whole.substr(0, first_end + 10));

  s.add_bag("b.bag", {news("comp.a", "Third\n")});
  ASSERT_EQ(s.run().exit_code, 20);
  EXPECT_EQ(repaired_lines(s.log()), std::vector<string>{"Repaired " + path});
  const string after = s.packet("/0118000a.3UT");
  const auto repaired = ascii_layout(after);
  EXPECT_TRUE(repaired.whole);
  ASSERT_EQ(repaired.messages.size(), 2u);
  EXPECT_EQ(after.substr(0, first_end), whole.substr(0, first_end));
  EXPECT_NE(repaired.messages[1].find("Third"), string::npos);
}

TEST(PacketRepair, APacketRewrittenAtTheSameSizeIsStillLookedOver) {
  // A run leaves a note that the packet is whole; another program then
  // writes its last message over with junk without changing the size.
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n");
  s.add_bag("a.bag", {news("comp.a"), news("comp.a", "Second\n")});
  ASSERT_EQ(s.run().exit_code, 20);
  const string path = s.out("/0118000a.OUT");
  string packet = s.packet("/0118000a.OUT");
  const PacketLayout layout = binary_layout(packet);
  ASSERT_EQ(layout.messages.size(), 2u);
  for (size_t i = layout.messages[1]; i < packet.size(); ++i) packet[i] = 'j';
  testing_support::write_file(path, packet);
  // Its time moves on, as a later write's would.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  s.add_bag("b.bag", {news("comp.a", "Third\n")});
  ASSERT_EQ(s.run().exit_code, 20);
  EXPECT_EQ(repaired_lines(s.log()), std::vector<string>{"Repaired " + path});
  const PacketLayout repaired = binary_layout(s.packet("/0118000a.OUT"));
  EXPECT_TRUE(repaired.whole);
  EXPECT_EQ(repaired.messages.size(), 2u);
}

TEST(PacketRepair, AFailedFlushOfSeveralMessagesKeepsThoseWhollyOnDisk) {
  // Three messages of about 1100 bytes wait in the packet's buffer; the
  // flush at the end of the bag meets the file size limit inside the second.
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n");
  const string body(1000, 'x');
  s.add_bag("a.bag", {news("comp.a", "1" + body + "\n"), news("comp.a", "2" + body + "\n"),
                      news("comp.a", "3" + body + "\n")});
  testing_support::ProgramOptions options;
  options.file_size_limit = 1700;
  auto result = s.run(options);
  EXPECT_EQ(result.exit_code, 11) << result.out << result.err;

  const string path = s.out("/0118000a.OUT");
  const auto log = s.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Can't write " + path);
  EXPECT_TRUE(s.scratch.exists("in/a.bag"));
  const string after = s.packet("/0118000a.OUT");
  const PacketLayout layout = binary_layout(after);
  EXPECT_TRUE(layout.whole);
  ASSERT_EQ(layout.messages.size(), 1u);
  EXPECT_NE(after.find("1xxx"), string::npos);
  EXPECT_LT(after.size(), 1700u);
}

TEST(PacketRepair, APacketThatFailsWhileParkedKeepsItsOwnEndMarker) {
  // The ASCII packet stays open, parked, while the binary link's packet is
  // written; both are flushed at the end of the bag, and both meet the file
  // size limit inside their only message: the parked one first, then the
  // binary one as the run stops.
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ *1:280/10.0@ 1:280/11.0@\n");
  s.add_bag("a.bag", {news("comp.a", string(3000, 'x') + "\n")});
  testing_support::ProgramOptions options;
  options.file_size_limit = 1500;
  auto result = s.run(options);
  EXPECT_EQ(result.exit_code, 11) << result.out << result.err;
  EXPECT_EQ(s.log().back(), "Can't write " + s.out("/0118000a.3UT"));
  const string after = s.packet("/0118000a.3UT");
  const auto layout = ascii_layout(after);
  EXPECT_TRUE(layout.messages.empty());
  EXPECT_EQ(after, layout.header + string(1, '\0'));
  const string binary = s.packet("/0118000b.OUT");
  EXPECT_TRUE(binary_layout(binary).whole);
  EXPECT_EQ(binary.size(), 60u) << "the header and the end marker";
}

}  // namespace

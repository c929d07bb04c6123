// Undoing an uncommitted write-back of a packet: cut back to its old end
// with the end marker, removed when the write-back made it, left alone
// when the mailer took it or another program changed it.
#include "gateway/packets/packet_rollback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gateway/run/journal_records.h"
#include "platform/busy_flag.h"
#include "tests/packets/outbound_fixture.h"

namespace {

using glomby::OutputMark;
using glomby::RollbackOutcome;
using std::string;
using testing_support::news;
using testing_support::OutboundRun;

const char kPacket[] = "/0118000a.OUT";

// A packet of one message (`before`, empty when `fresh`), then a second
// run's write-back of two more (`after`), with the journal's mark of it.
struct Scene {
  OutboundRun s;
  string path, before, after;
  OutputMark mark;

  explicit Scene(bool fresh) {
    s.configure("ADDRESS 1:280/1.0@\nPECHOI comp.a x _ 1:280/10.0@\n");
    path = s.out(kPacket);
    mark.kind = glomby::OutputKind::packet;
    mark.path = path;
    mark.end_marker = 2;
    if (!fresh) {
      s.add_bag("a.bag", {news("comp.a")});
      s.run();
      before = s.packet(kPacket);
    } else {
      testing_support::write_file(path, "");
    }
    EXPECT_TRUE(glomby::mark_file(path, &mark.data));
    s.add_bag("b.bag", {news("comp.a", "Second\n"), news("comp.a", "Third\n")});
    s.run();
    after = s.packet(kPacket);
    mark.data.after = after.size();
    mark.head_after.assign(after.begin(), after.begin() + 58);
  }
};

struct Case {
  const char* what;
  bool fresh;
  std::function<string(const string& before, const string& after)> left;
  RollbackOutcome outcome;
  enum { to_before, removed, untouched } result;
  bool ours_whole = false;
};

TEST(PacketRollback, CutsBackOnlyWhatTheWriteBackLeft) {
  const Case cases[] = {
      {"the whole write-back", false, [](const string&, const string& a) { return a; },
       RollbackOutcome::rolled_back, Case::to_before},
      {"a part of it over the old end marker", false,
       [](const string& b, const string& a) { return a.substr(0, b.size() + 30); },
       RollbackOutcome::rolled_back, Case::to_before},
      {"only the old end marker overwritten", false,
       [](const string& b, const string& a) { return a.substr(0, b.size()); },
       RollbackOutcome::rolled_back, Case::to_before},
      {"nothing of it", false, [](const string& b, const string&) { return b; },
       RollbackOutcome::as_before, Case::to_before},
      {"a packet the write-back made", true, [](const string&, const string& a) { return a; },
       RollbackOutcome::rolled_back, Case::removed},
      {"a packet the write-back made, still empty", true,
       [](const string&, const string&) { return string(); }, RollbackOutcome::rolled_back,
       Case::removed},
      {"appended to by another program", false,
       [](const string&, const string& a) { return a + string(40, 'x'); },
       RollbackOutcome::changed_by_other, Case::untouched, true},
      {"a header that is not ours", true,
       [](const string&, const string& a) { return string(58, 'h') + a.substr(58); },
       RollbackOutcome::changed_by_other, Case::untouched},
      {"cut shorter than it was", false, [](const string& b, const string&) { return b.substr(0, 70); },
       RollbackOutcome::changed_by_other, Case::untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(c.fresh);
    const string left = c.left(scene.before, scene.after);
    testing_support::write_file(scene.path, left);
    const glomby::RollbackResult result = glomby::roll_back_packet(scene.mark);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.ours_whole, c.ours_whole);
    switch (c.result) {
      case Case::to_before: EXPECT_EQ(scene.s.packet(kPacket), scene.before); break;
      case Case::removed: EXPECT_FALSE(testing_support::file_exists(scene.path)); break;
      case Case::untouched: EXPECT_EQ(scene.s.packet(kPacket), left); break;
    }
    EXPECT_FALSE(testing_support::file_exists(platform::busy_flag_path(scene.path)));
  }
}

TEST(PacketRollback, APacketTheMailerTookAwayIsNotMadeAgain) {
  Scene scene(false);
  // Kept open so that the new packet below cannot reuse the inode number
  // of the one sent, as a new file often does at once.
  const int sent = open(scene.path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(sent, 0);
  ASSERT_EQ(remove(scene.path.c_str()), 0);
  EXPECT_EQ(glomby::roll_back_packet(scene.mark).outcome, RollbackOutcome::gone);
  EXPECT_FALSE(testing_support::file_exists(scene.path));
  // Sent, then a new packet under the name: not ours either.
  testing_support::write_file(scene.path, scene.before);
  EXPECT_EQ(glomby::roll_back_packet(scene.mark).outcome, RollbackOutcome::changed_by_other);
  EXPECT_EQ(scene.s.packet(kPacket), scene.before);
  close(sent);
}

TEST(PacketRollback, WaitsWhileAMailerHoldsTheNode) {
  Scene scene(false);
  const string flag = platform::busy_flag_path(scene.path);
  testing_support::LockHolder mailer(scene.path + ".held");  // a live process
  testing_support::write_file(flag, std::to_string(mailer.pid()) + "\n");
  EXPECT_EQ(glomby::roll_back_packet(scene.mark).outcome, RollbackOutcome::busy);
  EXPECT_EQ(scene.s.packet(kPacket), scene.after);
  EXPECT_TRUE(testing_support::file_exists(flag));
}

}  // namespace

// Packets shared with a mailer: the node's ".bsy" flag and the packet's
// lock. A packet that another program holds is waited for, never touched,
// and the run ends with "Ick!"; a stale flag is taken over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::binary_layout;
using testing_support::file_exists;
using testing_support::LockHolder;
using testing_support::news;
using testing_support::OutboundRun;

// The name is the link's net and node as four hex digits each: 1:280/10 gives 0118 (280) and 000a
// (10). The flag shares that stem.
const char kPacket[] = "/0118000a.OUT";
const char kFlag[] = "/0118000a.bsy";

// The id of a process that has ended and been reaped.
pid_t dead_pid() {
  // The child leaves through _exit, so it runs none of the test program's exit handlers. Waiting
  // for it matters: until it is reaped, an ended child still exists as a zombie and its id would
  // still count as taken.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Sets access and modification time two minutes back, well past the minute for which an empty flag
// holds a packet.
void make_old(const string& path) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= 120;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

// A system whose link already has a packet from an earlier run, and a new
// bag waiting.
class BusyPacket : public ::testing::Test {
 protected:
  // The first run must succeed and leave exactly one message, because the later checks build on
  // it: `before` is compared byte for byte when the packet is held, and a second message is
  // expected when it is written.
  void SetUp() override {
    s.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 2\nPECHOI comp.a x _ 1:280/10.0@\n");
    s.add_bag("a.bag", {news("comp.a")});
    auto first = s.run();
    ASSERT_EQ(first.exit_code, 20) << first.out << first.err;
    before = s.packet(kPacket);
    ASSERT_EQ(binary_layout(before).messages.size(), 1u);
    s.add_bag("b.bag", {news("comp.a", "Second\n")});
  }

  // For a run that gave up. The size is asserted first, since `log.size() - 2` would wrap around
  // on a shorter log. The bag must still be in the inbound directory, so its article is not lost.
  void expect_held() {
    const auto log = s.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Unable to open/create " + s.out(kPacket) + "=5: held by another program");
    EXPECT_EQ(log.back(), "Ick!");
    EXPECT_EQ(s.packet(kPacket), before) << "a held packet is never touched";
    EXPECT_TRUE(s.scratch.exists("in/b.bag"));
  }

  // For a run that got the packet: the new article joins the one from SetUp in the same file,
  // hence two messages, and the bag is consumed.
  void expect_written() {
    const auto log = s.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Normal");
    EXPECT_EQ(binary_layout(s.packet(kPacket)).messages.size(), 2u);
    EXPECT_FALSE(file_exists(s.out(kFlag))) << "the flag goes with the close";
    EXPECT_FALSE(s.scratch.exists("in/b.bag"));
  }

  OutboundRun s;
  string before;
};

// The flag names the test process itself, which is certain to be alive while the gateway runs as
// its child.
TEST_F(BusyPacket, AFlagOfALiveProcessHoldsThePacket) {
  const string flag_text = std::to_string(getpid()) + "\n";
  s.scratch.write("out" + string(kFlag), flag_text);
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 11) << result.out << result.err;
  expect_held();
  EXPECT_EQ(s.packet(kFlag), flag_text) << "another program's flag stays";
}

// With no id to look up, only the flag's age can decide. It is written just before the run, so it
// is fresh; the "empty and old" case below is the counterpart.
TEST_F(BusyPacket, AnEmptyFlagHoldsThePacketForAMinute) {
  s.scratch.write("out" + string(kFlag), "");
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 11) << result.out << result.err;
  expect_held();
  EXPECT_TRUE(file_exists(s.out(kFlag)));
}

TEST_F(BusyPacket, ALockOnThePacketHoldsIt) {
  {
    // The holder lives only in this inner block, so it is gone before expect_held reads the
    // packet.
    LockHolder holder(s.out(kPacket));
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 11) << result.out << result.err;
  }
  expect_held();
  EXPECT_FALSE(file_exists(s.out(kFlag))) << "our own flag is dropped after the failed open";
}

TEST(BusyFlag, AStaleFlagIsTakenOver) {
  struct Case {
    const char* name;
    string text;
    bool old;
  };
  const Case cases[] = {
      {"dead process", std::to_string(dead_pid()) + "\n", false},
      {"empty and old", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directories and no earlier packet, so a successful run leaves one
    // message, not two as in the fixture.
    OutboundRun fresh;
    fresh.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 2\nPECHOI comp.a x _ 1:280/10.0@\n");
    fresh.scratch.write("out" + string(kFlag), c.text);
    if (c.old) make_old(fresh.out(kFlag));
    fresh.add_bag("b.bag", {news("comp.a")});
    auto result = fresh.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    EXPECT_EQ(fresh.log().back(), "Normal");
    EXPECT_EQ(binary_layout(fresh.packet(kPacket)).messages.size(), 1u);
    EXPECT_FALSE(file_exists(fresh.out(kFlag)));
  }
}

TEST(BusyFlag, AFlagWithTheRunsOwnProcessIdIsStale) {
  // Left by an earlier process that had the same id: the child writes the
  // flag with its id, then becomes glomby under that id.
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 2\nPECHOI comp.a x _ 1:280/10.0@\n");
  s.add_bag("a.bag", {news("comp.a")});
  const string flag = s.out(kFlag);
  const string config = s.scratch.path("gate.cfg");
  // exec keeps the process id, so the id the child writes into the flag is the one the gateway
  // then runs under. A flag written by the parent could not know that id in time.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    string text = std::to_string(getpid()) + "\n";
    // 99 and 98 mark a failure of the child's own setup, so that it cannot be mistaken for the
    // gateway's exit codes 11 or 20.
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) _exit(99);
    close(fd);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // Returns only when the program could not be started, which leads to the exit with 98.
    execl(GLOMBY_PATH, GLOMBY_PATH, config.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 20);
  EXPECT_EQ(s.log().back(), "Normal");
  EXPECT_EQ(binary_layout(s.packet(kPacket)).messages.size(), 1u);
  EXPECT_FALSE(file_exists(flag));
}

TEST_F(BusyPacket, AFlagThatGoesAwayWhileTheRunRetriesLetsThePacketBeWritten) {
  // A mailer that holds the node for about a second, then lets go.
  const string flag = s.out(kFlag);
  // The pipe makes the order certain: the parent starts the gateway only after the child has
  // reported that the flag is written and closed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t mailer = fork();
  if (mailer == 0) {
    close(ready[0]);
    int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    string text = std::to_string(getpid()) + "\n";
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) close(fd);
    if (write(ready[1], ok ? "1" : "0", 1) != 1) _exit(1);
    usleep(1500 * 1000);
    unlink(flag.c_str());
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies early gives end of file, and
  // the read below fails instead of blocking forever.
  close(ready[1]);
  char ok = '0';
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, '1');

  // Replaces the fixture's 2 retries with 30, so that the run is still trying when the flag is
  // removed after 1.5 seconds.
  s.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 30\nPECHOI comp.a x _ 1:280/10.0@\n");
  auto result = s.run();
  waitpid(mailer, nullptr, 0);
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  expect_written();
}

}  // namespace

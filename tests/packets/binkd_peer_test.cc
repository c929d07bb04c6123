// The outbound as a Linux mailer sees it: binkd, polling the link in a
// network namespace of its own, finds the packet that glomby wrote, sends
// it to a second binkd and removes it. Skipped where binkd or unshare is
// not available.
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
using testing_support::run_program;

const char kBinkd[] = "/usr/sbin/binkd";

string binkd_config(const string& dir, const string& address, const string& outbound,
                    const string& node_line, const string& port) {
  return "domain fidonet " + outbound + " 1\n" + "address " + address + "@fidonet\n" +
         "sysname \"test\"\nsysop \"test\"\nlocation \"test\"\nnodeinfo 1,TCP,BINKP\n" +
         "inbound " + dir + "/in\ninbound-nonsecure " + dir + "/in\n" + "temp-inbound " + dir +
         "/tmp\n" + "log " + dir + "/binkd.log\nloglevel 6\npid-file " + dir + "/binkd.pid\n" +
         "iport " + port + "\n" + node_line + "\n";
}

TEST(BinkdPeer, BinkdSendsThePacketThatGlombyWrote) {
  if (!file_exists(kBinkd)) GTEST_SKIP() << "binkd is not installed";
  if (run_program("/usr/bin/unshare", {"-n", "true"}).exit_code != 0)
    GTEST_SKIP() << "no network namespace available";

  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@fidonet\nPECHOI comp.a x _ 1:280/10.0@fidonet\n");
  s.add_bag("a.bag", {news("comp.a"), news("comp.a", "Second\n")});
  auto result = s.run();
  ASSERT_EQ(result.exit_code, 20) << result.out << result.err;
  const string packet = s.packet("/0118000a.OUT");
  ASSERT_EQ(binary_layout(packet).messages.size(), 2u);
  ASSERT_FALSE(file_exists(s.out("/0118000a.bsy")));

  for (const char* dir : {"a/in", "a/tmp", "b/in", "b/tmp", "b/out"}) s.scratch.make_dir(dir);
  const string a = s.scratch.path("a");
  const string b = s.scratch.path("b");
  s.scratch.write("a/binkd.cfg", binkd_config(a, "1:280/1", s.out(""),
                                               "node 1:280/10@fidonet 127.0.0.1:24556 -", "24555"));
  s.scratch.write("b/binkd.cfg",
                  binkd_config(b, "1:280/10", b + "/out", "node 1:280/1@fidonet - -", "24556"));

  // The server needs a moment to listen: the client polls until the packet
  // has arrived, a bounded number of times.
  const string script = "ip link set lo up || exit 3\n"
                        "binkd -s " + b + "/binkd.cfg & server=$!\n"
                        "for i in $(seq 1 50); do\n"
                        "  binkd -p -P 1:280/10@fidonet " + a + "/binkd.cfg >/dev/null 2>&1\n"
                        "  [ -e " + s.out("/0118000a.OUT") + " ] || break\n"
                        "  sleep 0.2\n"
                        "done\n"
                        "kill $server; wait $server 2>/dev/null; exit 0\n";
  auto binkd = run_program("/usr/bin/unshare", {"-n", "sh", "-c", script});
  ASSERT_EQ(binkd.exit_code, 0) << binkd.out << binkd.err;

  EXPECT_FALSE(file_exists(s.out("/0118000a.OUT"))) << s.scratch.read("a/binkd.log");
  std::vector<string> received = list_dir(b + "/in");
  ASSERT_EQ(received.size(), 1u) << s.scratch.read("b/binkd.log");
  EXPECT_EQ(testing_support::read_file(b + "/in/" + received[0]), packet);
}

}  // namespace

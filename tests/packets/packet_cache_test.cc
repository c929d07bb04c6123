// Several packets open at once: more links than the run keeps open, a
// binary and an ASCII packet sharing a node's busy flag, and a node held
// by a mailer while the run holds others.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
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
using testing_support::packed_messages;

// The bodies of the messages of a packet file, binary or ASCII.
std::vector<string> texts_of(const string& name, const string& bytes) {
  std::vector<string> texts;
  if (name.size() > 4 && name.substr(name.size() - 4) == ".3UT") {
    const auto layout = ascii_layout(bytes);
    EXPECT_TRUE(layout.whole) << name;
    texts = layout.messages;
  } else {
    EXPECT_TRUE(binary_layout(bytes).whole) << name;
    for (const auto& m : packed_messages(bytes)) texts.push_back(m.text);
  }
  return texts;
}

unsigned count_of(const std::vector<string>& texts, const string& token) {
  unsigned n = 0;
  for (const string& t : texts) n += t.find(token) != string::npos;
  return n;
}

string hex_name(unsigned net, unsigned node) {
  char name[16];
  snprintf(name, sizeof name, "%04x%04x", net, node);
  return name;
}

TEST(PacketCache, MoreLinksThanPacketsKeptOpenGetEveryMessage) {
  // 20 links on 18 nodes in every kind, one a point, two ASCII links
  // sharing a node (and its flag) with a binary one: more packets than the
  // run keeps open, so the one used longest ago is closed for every link.
  struct Target {
    string link;
    string file;  // under the outbound
  };
  std::vector<Target> targets;
  const char* const prefixes[] = {"", "+", "S", "#"};
  for (unsigned i = 0; i < 17; ++i)
    targets.push_back({string(prefixes[i % 4]) + "1:280/" + std::to_string(20 + i) + ".0@",
                       "/" + hex_name(280, 20 + i) + ".OUT"});
  targets.push_back({"1:280/40.5@", "/" + hex_name(280, 40) + ".PNT/00000005.OUT"});
  targets.push_back({"*1:280/20.0@", "/" + hex_name(280, 20) + ".3UT"});
  targets.push_back({"*1:280/21.0@", "/" + hex_name(280, 21) + ".3UT"});
  string links;
  for (const Target& t : targets) links += " " + t.link;

  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 2\nPECHOI comp.a x _" + links +
              "\nPECHOI comp.b x _" + links + "\n");
  s.add_bag("a.bag", {news("comp.a", "Art1\n"), news("comp.a,comp.b", "Art2\n"),
                      news("comp.b", "Art3\n")});
  s.add_bag("b.bag", {news("comp.b", "Art4\n"), news("comp.a", "Art5\n")});
  auto result = s.run();
  EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
  const auto log = s.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Normal");
  for (const string& line : log) EXPECT_NE(line.rfind("Repaired", 0), 0u) << line;

  // Art2 goes to both areas, so each packet holds it twice.
  const std::map<string, unsigned> expected = {
      {"Art1", 1}, {"Art2", 2}, {"Art3", 1}, {"Art4", 1}, {"Art5", 1}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.link);
    const auto texts = texts_of(t.file, s.packet(t.file));
    EXPECT_EQ(texts.size(), 6u);
    for (const auto& [token, n] : expected) EXPECT_EQ(count_of(texts, token), n) << token;
  }
  for (unsigned i = 0; i < 17; ++i) EXPECT_FALSE(file_exists(s.out("/" + hex_name(280, 20 + i) + ".bsy")));
  EXPECT_FALSE(file_exists(s.out("/" + hex_name(280, 40) + ".PNT/00000005.bsy")));
}

// Starts glomby on the configuration without waiting for it.
pid_t start_glomby(const string& config) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(GLOMBY_PATH, GLOMBY_PATH, config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Polls `done` for up to a minute: a guard against a hang, not a timing.
template <typename Done>
bool await(Done done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    usleep(10 * 1000);
  }
  return false;
}

TEST(PacketCache, WhileAMailerHoldsOneNodeTheRunHoldsNoOther) {
  // Node 10 has a binary and an ASCII link, both open when the run comes to
  // node 11, whose flag a mailer holds. Before it waits, the run lets go of
  // node 10: its packets are written out and its flag is gone, so that the
  // mailer may send them meanwhile. Once the mailer lets go, the run goes on.
  OutboundRun s;
  s.configure(
      "ADDRESS 1:280/1.0@\nSHARERETRIES 60\n"
      "PECHOI comp.a x _ 1:280/10.0@ *1:280/10.0@ 1:280/11.0@\n");
  s.add_bag("a.bag", {news("comp.a", "First\n"), news("comp.a", "Second\n")});
  const string mailer_flag = s.out("/0118000b.bsy");
  s.scratch.write("out/0118000b.bsy", std::to_string(getpid()) + "\n");

  const pid_t run = start_glomby(s.scratch.path("gate.cfg"));
  const bool let_go = await([&] {
    return file_exists(s.out("/0118000a.OUT")) && file_exists(s.out("/0118000a.3UT")) &&
           !file_exists(s.out("/0118000a.bsy")) &&
           binary_layout(s.packet("/0118000a.OUT")).messages.size() == 1 &&
           ascii_layout(s.packet("/0118000a.3UT")).messages.size() == 1;
  });
  EXPECT_TRUE(let_go) << "node 10 written out and its flag dropped while the run waits";
  EXPECT_FALSE(file_exists(s.out("/0118000b.OUT")));
  unlink(mailer_flag.c_str());

  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 20);
  EXPECT_EQ(s.log().back(), "Normal");
  for (const char* file : {"/0118000a.OUT", "/0118000a.3UT", "/0118000b.OUT"}) {
    SCOPED_TRACE(file);
    const auto texts = texts_of(file, s.packet(file));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(count_of(texts, "First"), 1u);
    EXPECT_EQ(count_of(texts, "Second"), 1u);
  }
  EXPECT_FALSE(file_exists(s.out("/0118000a.bsy")));
  EXPECT_FALSE(file_exists(mailer_flag));
  EXPECT_FALSE(s.scratch.exists("in/a.bag"));
}

TEST(PacketCache, WhileAMailerHoldsOneNodeTheRunKeepsNoFlagOfAPacketItClosed) {
  // 17 links before node 11, which a mailer holds: more than the run keeps
  // open, so packets are closed for others while their nodes' flags are
  // kept for the window. Before the run waits for node 11, those go too.
  string links;
  for (unsigned node = 20; node < 37; ++node) links += " 1:280/" + std::to_string(node) + ".0@";
  OutboundRun s;
  s.configure("ADDRESS 1:280/1.0@\nSHARERETRIES 60\nPECHOI comp.a x _" + links + " 1:280/11.0@\n");
  s.add_bag("a.bag", {news("comp.a", "Only\n")});
  const string mailer_flag = s.out("/0118000b.bsy");
  s.scratch.write("out/0118000b.bsy", std::to_string(getpid()) + "\n");

  const pid_t run = start_glomby(s.scratch.path("gate.cfg"));
  auto flags_left = [&] {
    unsigned n = 0;
    for (unsigned node = 20; node < 37; ++node) n += file_exists(s.out("/" + hex_name(280, node) + ".bsy"));
    return n;
  };
  const bool let_go = await([&] {
    for (unsigned node = 20; node < 37; ++node)
      if (!file_exists(s.out("/" + hex_name(280, node) + ".OUT"))) return false;
    return flags_left() == 0;
  });
  EXPECT_TRUE(let_go) << flags_left() << " flags of written packets held while the run waits";
  unlink(mailer_flag.c_str());

  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 20);
  for (unsigned node = 20; node < 37; ++node) {
    const string file = "/" + hex_name(280, node) + ".OUT";
    EXPECT_EQ(count_of(texts_of(file, s.packet(file)), "Only"), 1u) << file;
  }
  EXPECT_EQ(count_of(texts_of("/0118000b.OUT", s.packet("/0118000b.OUT")), "Only"), 1u);
}

}  // namespace

// Stops on an error: they come at once for what no wait can mend, name the
// system's reason, reach standard error, and exit 11 or 21 so that a script
// tells them from a normal end (10 or 20).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using testing_support::log_messages;
using testing_support::kNoCapabilityDrop;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::run_glomby;
using testing_support::small_article;
using testing_support::Scratch;

class FatalStop : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.make_dir("in");
    scratch.make_dir("bases");
    scratch.make_dir("out");
  }
  // With the default of 60 retries: a stop that waited would take a minute.
  void configure(const std::string& inbound, const std::string& areas) {
    scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nINBOUND " + inbound + "\nOUTBOUND " +
                                  scratch.path("out") + "\nLOGFILE " + scratch.path("gate.log") +
                                  "\n" + areas);
  }
  ProgramResult run(const ProgramOptions& options = {}) {
    auto start = std::chrono::steady_clock::now();
    ProgramResult result = run_glomby({scratch.path("gate.cfg")}, options);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }
  std::vector<std::string> log() { return log_messages(scratch.read("gate.log")); }

  Scratch scratch;
  double seconds = 0;
};

TEST_F(FatalStop, WhatNoWaitCanMendStopsAtOnceWithItsReason) {
  struct Case {
    const char* name;
    std::string inbound;
    std::string areas;
    std::string last_log;
  };
  const std::string base = scratch.path("bases/comp");
  const std::vector<Case> cases = {
      {"missing inbound", scratch.path("nowhere"), "",
       "Inbound directory " + scratch.path("nowhere") + " not found"},
      {"missing base directory", scratch.path("in"),
       "SECHOI comp.a " + scratch.path("gone/comp") + " _ ]\n",
       "Can't create " + scratch.path("gone/comp") + ".sqd: No such file or directory"},
      {"a base file that is a directory", scratch.path("in"), "SECHOI comp.a " + base + " _ ]\n",
       "Can't create " + base + ".sqd: Is a directory"},
      {"missing outbound directory", scratch.path("in"),
       "OUTBOUND " + scratch.path("gone/out") + "\nPECHOI comp.a x _ 2:280/11\n", "Ick!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(scratch.path("gate.log").c_str());
    scratch.make_dir("bases/comp.sqd");
    scratch.write("in/1.bag", small_article("comp.a"));
    configure(c.inbound, c.areas);
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 11) << result.out;
    EXPECT_LT(seconds, 20.0);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), c.last_log);
    EXPECT_NE(result.err.find("glomby: " + c.last_log + "\n"), std::string::npos) << result.err;
    EXPECT_TRUE(scratch.exists("in/1.bag"));
    // Made ahead of the base's first write-back, which never came.
    EXPECT_FALSE(scratch.exists("bases/comp.sqi"));
  }
  // The packet's open names its reason in the line before "Ick!".
  const std::vector<std::string> lines = log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Unable to open/create " + scratch.path("gone/out") +
                                         "/0118000b.OUT=2: No such file or directory");
}

TEST_F(FatalStop, AConfigurationThatIsADirectoryFailsAtOnce) {
  scratch.make_dir("gate.cfg");
  ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_LT(seconds, 20.0);
  EXPECT_EQ(result.out.find("Share problem"), std::string::npos);
  EXPECT_EQ(result.err,
            "glomby: Can't open configfile \"" + scratch.path("gate.cfg") + "\": Is a directory\n");
}

TEST_F(FatalStop, ARefusedPermissionFailsAtOnce) {
  scratch.make_dir("locked");
  chmod(scratch.path("locked").c_str(), 0555);
  scratch.write("in/1.bag", small_article("comp.a"));
  configure(scratch.path("in"), "SECHOI comp.a " + scratch.path("locked/comp") + " _ ]\n");
  ProgramResult result = run({.permissions_apply = true});
  if (result.exit_code == kNoCapabilityDrop) GTEST_SKIP() << "root's capabilities cannot be dropped here";
  EXPECT_EQ(result.exit_code, 11);
  EXPECT_LT(seconds, 20.0);
  EXPECT_EQ(log().back(), "Can't create " + scratch.path("locked/comp") + ".sqd: Permission denied");
}

// 21 only for what a sync point saw on disk: the first bag's message, synced
// before the second bag meets the missing base.
TEST_F(FatalStop, ExitCodeTellsWhetherSomethingWasDelivered) {
  struct Case {
    const char* name;
    std::vector<std::string> groups;  // one bag each, in this order
    int exit_code;
  };
  const Case cases[] = {
      {"stopped before any delivery", {"comp.b"}, 11},
      {"stopped after a delivery", {"comp.a", "comp.b"}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.groups.size(); ++i)
      scratch.write("in/" + std::to_string(i + 1) + ".bag", small_article(c.groups[i]));
    configure(scratch.path("in"), "SECHOI comp.a " + scratch.path("bases/a") + " _ ]\nSECHOI comp.b " +
                                      scratch.path("gone/b") + " _ ]\n");
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
    EXPECT_TRUE(scratch.exists("in/" + std::to_string(c.groups.size()) + ".bag"));
  }
}

}  // namespace

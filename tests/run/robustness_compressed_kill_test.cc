// Runs killed while compressed bags decompress ahead of the bag being read.
// The bags taken ahead are claimed but not in hand: the next complete run
// takes their claims up and reads them from their start, so every article
// still arrives exactly once and no bag or claim is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

using testing_support::ProgramResult;
using testing_support::run_program;

const FeedShape kFeed{12000, 8, 0};
const char kSettings[] = "SHARERETRIES 2\n";

// The label and the tool, in turn over the bags.
struct Compression {
  const char* label;
  const char* tool;
};
const Compression kCompressions[] = {
    {"#! gunbatch\n", "/usr/bin/gzip"},
    {"#! bunbatch\n", "/usr/bin/bzip2"},
    {"", "/usr/bin/xz"},
};

// Every bag of the inbound compressed in place.
void compress_inbound(NewsSystem& system) {
  size_t n = 0;
  for (const std::string& name : system.bags_left()) {
    const Compression& c = kCompressions[n++ % std::size(kCompressions)];
    const std::string path = system.scratch.path("in/" + name);
    ProgramResult result = run_program(c.tool, {"-c", path});
    ASSERT_EQ(result.exit_code, 0) << c.tool << ": " << result.err;
    system.scratch.write("in/" + name, c.label + result.out);
  }
}

TEST(RobustnessCompressedKill, EveryArticleSurvivesAKillWhileBagsDecompressAhead) {
  uint64_t output = 0;
  {
    NewsSystem reference(standard_areas(), kFeed, kSettings);
    compress_inbound(reference);
    ProgramResult result = reference.run();
    ASSERT_EQ(result.exit_code, 20) << result.err;
    ASSERT_EQ(reference.faults({.exactly_once = true}), std::vector<std::string>{});
    output = reference.output_bytes();
  }
  const std::vector<std::vector<double>> cases = {
      {0.05}, {0.2}, {0.35}, {0.5}, {0.65}, {0.8}, {0.3, 0.3}, {0.1, 0.1, 0.1},
  };
  unsigned kills = 0, killed_running = 0;
  for (const std::vector<double>& fractions : cases) {
    SCOPED_TRACE("kill at " + std::to_string(fractions.front()) + ", " +
                 std::to_string(fractions.size()) + " kills");
    NewsSystem system(standard_areas(), kFeed, kSettings);
    compress_inbound(system);
    for (double fraction : fractions) {
      ++kills;
      const pid_t pid = system.start();
      killed_running += kill_at_output(pid, system, static_cast<uint64_t>(fraction * output));
    }
    ProgramResult result = system.run();
    EXPECT_TRUE(result.exit_code == 20 || result.exit_code == 10) << result.exit_code;
    ASSERT_FALSE(system.log().empty());
    EXPECT_EQ(system.log().back(), "Normal");
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
  }
  // A kill after the run had ended tests nothing: most must hit.
  EXPECT_GE(killed_running, kills / 2) << killed_running << " of " << kills;
}

}  // namespace
}  // namespace robustness

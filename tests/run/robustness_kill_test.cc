// Runs killed (SIGKILL) at points spread over a run of a large inbound.
// Whatever the kill interrupts, the next complete run leaves every base
// sound, every packet readable to its end marker, no busy flag behind, and
// every article in each of its areas exactly once: what no commit covered
// is rolled back and delivered again, nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <vector>

#include "tests/run/robustness_fixture.h"

namespace robustness {
namespace {

// Large enough that a run lasts well beyond the start of a process; a first
// bag larger than the others.
const FeedShape kFeed{16000, 8, 3000};
const char kSettings[] = "SHARERETRIES 2\n";

// Kill points as fractions of the output of an uninterrupted run; a case
// with several kills kills each restarted run in turn, once it has added
// that fraction.
struct KillCase {
  std::vector<double> kills;
};
const KillCase kCases[] = {
    {{0.03}}, {{0.1}}, {{0.2}}, {{0.3}}, {{0.4}},  {{0.5}},         {{0.6}},
    {{0.7}},  {{0.8}}, {{0.9}}, {{0.97}}, {{0.15, 0.15}}, {{0.35, 0.05}}, {{0.55, 0.3}},
    {{0.05, 0.6, 0.2}}, {{0.25}}, {{0.45}}, {{0.65}}, {{0.85}}, {{0.02, 0.02}}, {{0.75, 0.1}},
    {{0.12, 0.12}},
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Kills each case's runs in turn at its points, then checks what a last
// complete run leaves; every run has `open_files` as its descriptor limit
// when that is not 0. Returns how many kills met a running glomby.
unsigned survive_kills(std::span<const KillCase> cases, uint64_t open_files) {
  testing_support::ProgramOptions limited;
  limited.open_files_limit = open_files;
  // The uninterrupted run: its output spreads the kill points, and shows
  // that the check itself finds everything exactly once.
  double duration = 0;
  uint64_t output = 0;
  {
    NewsSystem reference(standard_areas(), kFeed, kSettings);
    auto start = std::chrono::steady_clock::now();
    auto result = reference.run(limited);
    duration = seconds_since(start);
    EXPECT_EQ(result.exit_code, 20) << result.out.substr(0, 2000) << result.err;
    EXPECT_EQ(reference.faults({.exactly_once = true}), std::vector<std::string>{});
    EXPECT_EQ(reference.bags_left(), std::vector<std::string>{});
    output = reference.output_bytes();
  }

  unsigned kills = 0, killed_running = 0, repairs = 0;
  for (const KillCase& c : cases) {
    std::string name;
    for (double f : c.kills) name += std::to_string(f) + " ";
    SCOPED_TRACE("kills at " + name + "of " + std::to_string(output) + " bytes");
    NewsSystem system(standard_areas(), kFeed, kSettings);
    for (double fraction : c.kills) {
      ++kills;
      const pid_t pid = system.start(open_files);
      if (kill_at_output(pid, system, static_cast<uint64_t>(fraction * output))) ++killed_running;
    }
    auto result = system.run(limited);
    EXPECT_TRUE(result.exit_code == 20 || result.exit_code == 10) << result.exit_code;
    std::vector<std::string> log = system.log();
    if (log.empty()) {
      ADD_FAILURE() << "no log";
      continue;
    }
    EXPECT_EQ(log.back(), "Normal");
    for (const std::string& line : log) repairs += line.rfind("Repaired ", 0) == 0;
    EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
    EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
  }
  printf("%u kills, %u of them met a running glomby; %u repairs logged; a full run took %.2f s\n",
         kills, killed_running, repairs, duration);
  // A kill that comes after the run has ended tests nothing: most must hit.
  EXPECT_GE(killed_running, kills / 2);
  return kills;
}

TEST(RobustnessKill, EveryArticleSurvivesAKillAtAnyPoint) {
  EXPECT_EQ(survive_kills(kCases, 0), 30u);
}

// Under a limit of 64 descriptors three packets may be open: the four
// links' packets are let go and written again from where they were left.
TEST(RobustnessKill, EveryArticleSurvivesAKillWithMoreLinksThanOpenPackets) {
  const KillCase cases[] = {{{0.1}}, {{0.3}}, {{0.5}}, {{0.7}}, {{0.9}}, {{0.2, 0.4}}};
  EXPECT_EQ(survive_kills(cases, 64), 7u);
}
}  // namespace
}  // namespace robustness

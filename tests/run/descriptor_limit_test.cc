// Runs under a small limit of open files, and with a console nobody reads.
// The caches of open bases and packets are sized from the limit (raised to
// its hard value first), so that a run of many areas fits in 64
// descriptors; under a limit too small for any run the stop is orderly, its
// message on standard error; a broken pipe on the console ends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run/robustness_fixture.h"
#include "tests/support/squish_reader.h"

namespace robustness {
namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;

// 200 Squish areas over links to 20 nodes, articles in turn over them all.
std::vector<AreaSpec> many_areas() {
  std::vector<AreaSpec> areas;
  for (unsigned a = 0; a < 200; ++a)
    areas.push_back({"rb.g" + std::to_string(a), "g" + std::to_string(a),
                     {"2:280/" + std::to_string(100 + a % 20) + ".0@fidonet"}});
  return areas;
}

ProgramResult run_with_limit(NewsSystem& system, uint64_t open_files) {
  ProgramOptions limited;
  limited.open_files_limit = open_files;
  ProgramResult result = system.run(limited);
  EXPECT_EQ(result.signal, 0);
  return result;
}

bool any_busy_flag(const NewsSystem& system) {
  for (const std::string& name : testing_support::list_dir(system.scratch.path("out")))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bsy") == 0) return true;
  return false;
}

TEST(DescriptorLimit, ManyAreasFitASmallLimit) {
  NewsSystem system(many_areas(), {1200, 3, 0}, "SHARERETRIES 1\n");
  ProgramResult result = run_with_limit(system, 64);
  EXPECT_EQ(result.exit_code, 20) << result.err;
  EXPECT_EQ(system.log().back(), "Normal");
  EXPECT_EQ(system.bags_left(), std::vector<std::string>{});
  EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
}

TEST(DescriptorLimit, ALimitTooSmallForAnyRunStopsInOrder) {
  NewsSystem system(many_areas(), {400, 2, 0}, "SHARERETRIES 1\n");
  ProgramResult result = run_with_limit(system, 9);
  EXPECT_TRUE(result.exit_code == 11 || result.exit_code == 21) << result.exit_code;
  EXPECT_NE(result.err.find("Too many open files!"), std::string::npos) << result.err;
  EXPECT_FALSE(any_busy_flag(system));
  EXPECT_FALSE(system.bags_left().empty());
  // What the run left of a base is sound, its index beside its data file.
  for (const AreaSpec& area : many_areas()) {
    const std::string base = system.base_path(area.base);
    if (!testing_support::file_exists(base + ".sqd")) continue;
    EXPECT_TRUE(testing_support::file_exists(base + ".sqi")) << base;
    EXPECT_EQ(testing_support::read_squish_base(base).faults, std::vector<std::string>{}) << base;
  }
}

TEST(BrokenConsole, ARunWhoseConsoleNobodyReadsEndsNormally) {
  NewsSystem system(standard_areas(), {400, 2, 0}, "");
  ProgramOptions unread;
  unread.broken_stdout = true;
  ProgramResult result = system.run(unread);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 20);
  EXPECT_EQ(system.log().back(), "Normal");
  EXPECT_FALSE(any_busy_flag(system));
  EXPECT_EQ(system.faults({.exactly_once = true}), std::vector<std::string>{});
}

}  // namespace
}  // namespace robustness

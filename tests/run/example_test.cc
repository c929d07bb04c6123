// The bundled example, run as run-example runs it: every base it leaves is
// sound, every packet whole, every article where its areas send it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/packet_reader.h"
#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using namespace testing_support;

// Copies the bundled configuration and bags to a scratch directory, runs glomby there once and
// reads back what it wrote. The two helpers check that a base or packet is well formed and return
// its subjects in stored order, so the test can compare contents and order in one step. The bases,
// binary packets and text packet are then checked in turn, and last the outbound directories for
// leftover flags.
std::vector<std::string> subjects_in_base(const std::string& base_path) {
  SquishBase base = read_squish_base(base_path);
  EXPECT_EQ(base.faults, std::vector<std::string>{}) << base_path;
  std::vector<std::string> subjects;
  for (const SquishMessage& m : base.messages) subjects.push_back(m.subject);
  return subjects;
}

std::vector<std::string> subjects_in_packet(const std::string& path) {
  const std::string bytes = read_file(path);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The
  // subjects are returned even from a damaged packet.
  EXPECT_TRUE(binary_layout(bytes).whole) << path;
  std::vector<std::string> subjects;
  for (const PackedMessage& m : packed_messages(bytes)) subjects.push_back(m.subject);
  return subjects;
}

TEST(Example, RunsAndLeavesSoundOutputs) {
  Scratch scratch;
  // The directories out.003 and out/0118000d.PNT, read further down, are not made here and have to
  // come from the run.
  for (const char* dir : {"in", "out", "msgs"}) scratch.make_dir(dir);
  const std::string examples = EXAMPLES_DIR;
  std::filesystem::copy_file(examples + "/glomby.cfg", scratch.path("glomby.cfg"));
  for (const std::string& bag : list_dir(examples + "/inbound"))
    std::filesystem::copy_file(examples + "/inbound/" + bag, scratch.path("in/" + bag));

  ProgramOptions options;
  options.cwd = scratch.dir();
  ProgramResult result = run_glomby({"glomby.cfg"}, options);
  // Without a run that delivered, the checks below would only add noise, so the test ends here.
  ASSERT_EQ(result.exit_code, 20) << result.out;
  EXPECT_TRUE(list_dir(scratch.path("in")).empty());
  // Copies only: the checkout keeps its bags.
  EXPECT_FALSE(list_dir(examples + "/inbound").empty());

  const std::string question = "Pointer arithmetic on void pointers?";
  const std::string answer = "Re: " + question;
  const std::string joke = "The programmer and the lamp";
  const std::string test = "test, please ignore";
  EXPECT_EQ(subjects_in_base(scratch.path("msgs/clangc")),
            (std::vector<std::string>{question, answer}));
  EXPECT_EQ(subjects_in_base(scratch.path("msgs/humor")), std::vector<std::string>{joke});
  std::vector<std::string> rules = subjects_in_base(scratch.path("msgs/newusers"));
  // Has to stop the test on a wrong count, as rules[1] is read next.
  ASSERT_EQ(rules.size(), 3u);  // a long article in three parts
  EXPECT_NE(rules[1].find("[cont]"), std::string::npos);

  for (const char* packet : {"out/0118000b.OUT", "out/0118000c.OUT"})
    EXPECT_EQ(subjects_in_packet(scratch.path(packet)), (std::vector<std::string>{question, answer}))
        << packet;
  // The name gives the address in hexadecimal: 0279 is net 633 and 0005 node 5, while the suffix
  // .003 of the directory is the zone.
  EXPECT_EQ(subjects_in_packet(scratch.path("out.003/02790005.OUT")),
            std::vector<std::string>{joke});
  EXPECT_EQ(subjects_in_packet(scratch.path("out/0118000e.OUT")),
            (std::vector<std::string>{joke, test}));
  // The point's packet is text, so it needs its own reader. Only its wholeness and the number of
  // messages are checked, not the subjects.
  AsciiLayout ascii = ascii_layout(read_file(scratch.path("out/0118000d.PNT/00000001.3UT")));
  EXPECT_TRUE(ascii.whole);
  EXPECT_EQ(ascii.messages.size(), 2u);
  // No busy flag outlives the run.
  for (const char* dir : {"out", "out/0118000d.PNT", "out.003"})
    for (const std::string& name : list_dir(scratch.path(dir)))
      EXPECT_EQ(name.find(".bsy"), std::string::npos) << dir << "/" << name;
}

}  // namespace

// What tramel writes, glomby reads: the Squish lines become gateway areas
// without links, the lines for other message bases are passed over.
#include <algorithm>
#include <filesystem>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"
#include "tramel_run.h"

namespace {

using testing_support::log_messages;
using testing_support::read_squish_base;
using testing_support::rnews;
using testing_support::run_glomby;

class RoundTrip : public TramelTest {};

TEST_F(RoundTrip, GlombyReadsWhatTramelWrites) {
  struct Case {
    const char* type;
    bool areas;  // glomby finds the two areas
  };
  const Case cases[] = {{"S", true}, {"K", false}, {"J", false}};
  write_list("comp.a\nalt.b\n");
  // The cases share one scratch directory, so the message bases and the log are removed before
  // each run. Files left by S would otherwise make the K and J cases find msgs/1.sqd and the
  // import line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::filesystem::remove_all(path("msgs"));
    std::filesystem::create_directories(path("msgs"));
    std::filesystem::create_directories(path("in"));
    std::filesystem::remove(path("glomby.log"));
    ASSERT_EQ(run({c.type, path("msgs"), path("out"), path("in"), path("glomby.log")}).exit_code, 0);

    std::string config = read_file("gantz.cfg");
    const std::string placeholder = "0:0/0.0@n";
    size_t at = config.find(placeholder);
    // The K configuration has no global block and so no ADDRESS line to replace. It passes through
    // unchanged.
    if (at != std::string::npos) config.replace(at, placeholder.size(), "2:280/10.0@fidonet");
    write_file("gantz.cfg", config);
    write_file("in/0001.bag", rnews("Newsgroups: comp.a,alt.b\nSubject: both\n\ntext\n"));

    testing_support::ProgramResult result = run_glomby({path("gantz.cfg")});
    // In this test 20 goes with delivered mail and 10 with a run that delivered nothing. The bag
    // has to be gone in all three cases, even where no area took the article.
    EXPECT_EQ(result.exit_code, c.areas ? 20 : 10);
    EXPECT_FALSE(exists("in/0001.bag"));
    std::vector<std::string> log = log_messages(read_file("glomby.log"));
    bool imported_a = std::find(log.begin(), log.end(), "Imported 1 msgs to comp.a") != log.end();
    EXPECT_EQ(imported_a, c.areas);
    EXPECT_EQ(std::filesystem::exists(path("msgs/1.sqd")), c.areas);
    if (c.areas) {
      // The bases are named by the position of the group in the list, so comp.a is msgs/1 and
      // alt.b is msgs/2. The one article names both groups and must arrive once in each.
      for (const char* base : {"msgs/1", "msgs/2"}) {
        testing_support::SquishBase read = read_squish_base(path(base));
        EXPECT_TRUE(read.faults.empty());
        ASSERT_EQ(read.messages.size(), 1u);
        EXPECT_EQ(read.messages[0].subject, "both");
        // Gateway areas: with INTERNOTSCANNED the message is left unscanned.
        EXPECT_EQ(read.messages[0].attributes, 0x0100u);
      }
      // No links: no packets.
      EXPECT_FALSE(exists("out") && !std::filesystem::is_empty(path("out")));
    }
  }
}

}  // namespace

// A new packet or base whose header cannot be written (a full disk, here a
// limit of the file size) is removed again: an empty packet would be
// queued by the mailer as mail, a data file with a cut header would be
// taken for a base by the Squish programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::Scratch;

TEST(EmptyOutputs, AFileWhoseHeaderCannotBeWrittenIsRemoved) {
  struct Case {
    const char* name;
    const char* area;  // the area line, after its group
    const char* dir;   // where the output would be
  };
  const Case cases[] = {
      {"packet", "x _ 2:280/11.0@fidonet", "out"},
      {"base", "BASES/a _ ]", "bases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.make_dir("in");
    s.make_dir("out");
    s.make_dir("bases");
    std::string area = c.area;
    const bool squish = area.rfind("BASES/", 0) == 0;
    if (squish) area = s.path("bases/") + area.substr(6);
    s.write("gate.cfg", "ADDRESS 2:280/1.0@fidonet\nSHARERETRIES 1\nINBOUND " + s.path("in") +
                            "\nOUTBOUND " + s.path("out") + "\n" +
                            (squish ? "SECHOI comp.a " : "PECHOI comp.a ") + area + "\n");
    s.write("in/1.bag", testing_support::rnews("From: jdoe@example.com\nNewsgroups: comp.a\n"
                                               "Subject: Full\nDate: Mon, 2 Aug 1993 14:22:05 GMT"
                                               "\n\nText\n"));
    ProgramOptions limited;
    limited.file_size_limit = 40;  // less than either header
    ProgramResult result = testing_support::run_glomby({s.path("gate.cfg")}, limited);
    EXPECT_NE(result.err.find("Can't write " + s.path(c.dir)), std::string::npos) << result.err;
    EXPECT_EQ(testing_support::bags_in(s.path("in")), std::vector<std::string>{"1.bag"});
    // Nothing is left of the new file, not even the start of its header.
    EXPECT_EQ(testing_support::list_dir(s.path(c.dir)), std::vector<std::string>{});
  }
}

}  // namespace

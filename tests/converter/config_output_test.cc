// The whole gantz.cfg for each type letter, numbering, and the name field.
#include "tramel_run.h"

namespace {

using std::string;

class ConfigOutput : public TramelTest {};

// One type letter and the complete file it must produce, so an extra or missing line anywhere
// fails the case.
struct TypeCase {
  const char* type;
  string expected;
};

// Two areas: a name with a description after two blanks, and a bare name.
const TypeCase kTypes[] = {
    {"X", string(kFullBlock) + "XECHOI " + col50("comp.lang.c") + "    1 _ ]\r\n" +
              "XECHOI " + col50("alt.test") + "    2 _ ]\r\n" + string(kEndLine)},
    {"H", string(kFullBlock) + "HECHOI " + col50("comp.lang.c") + "    1 _ ]\r\n" +
              "HECHOI " + col50("alt.test") + "    2 _ ]\r\n" + string(kEndLine)},
    {"G", string(kFullBlock) + "GECHOI " + col50("comp.lang.c") + "    1 _ ]\r\n" +
              "GECHOI " + col50("alt.test") + "    2 _ ]\r\n" + string(kEndLine)},
    {"S", string(kFullBlock) + "SECHOI " + col50("comp.lang.c") + " /bbs/msgs/1 _ ]\r\n" +
              "SECHOI " + col50("alt.test") + " /bbs/msgs/2 _ ]\r\n" + string(kEndLine)},
    {"J", string(kFullBlock) + "JECHOI " + col50("comp.lang.c") + " /bbs/msgs/1 _ ]\r\n" +
              "JECHOI " + col50("alt.test") + " /bbs/msgs/2 _ ]\r\n" + string(kEndLine)},
    {"*", string(kFullBlock) + "*ECHOI " + col50("comp.lang.c") + " /bbs/msgs/1 _ ]\r\n" +
              "*ECHOI " + col50("alt.test") + " /bbs/msgs/2 _ ]\r\n" + string(kEndLine)},
    {"T", string(kFullBlock) + "TECHOI " + col50("comp.lang.c") + " /bbs/msgs/1 _ ]\r\n" +
              "TECHOI " + col50("alt.test") + " /bbs/msgs/2 _ ]\r\n" + string(kEndLine)},
    {"R", string(kFullBlock) + "RECHOI " + col50("comp.lang.c") + " /bbs/msgs/1 _ ]\r\n" +
              "RECHOI " + col50("alt.test") + " /bbs/msgs/2 _ ]\r\n" + string(kEndLine)},
    {"K",
     "FASTLOGS\r\n"
     "INBOUND   /bbs/in\r\n"
     "LOGFILE   /bbs/qzr.log\r\n"
     "BREAKLEN 63000\r\n"
     "SHARERETRIES 60\r\n"
     "INTERNOTSCANNED\r\n"
     "AREA " + col50("comp.lang.c") + " /bbs/msgs/1\r\n" +
     "AREA " + col50("alt.test") + " /bbs/msgs/2\r\n" + string(kEndLine)},
};

TEST_F(ConfigOutput, EachTypeLetterWritesItsConfiguration) {
  write_list("comp.lang.c  The C language\nalt.test\n");
  // X, H and G write the bare area number, right-aligned; S, J, *, T and R write the message path
  // with the number as its last part. K has its own opening block and AREA lines without the
  // closing "_ ]", and the outbound path does not appear in it. The runs share one directory, so
  // each has to replace the file of the one before.
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    const TramelResult result = run(args_for(c.type));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file("gantz.cfg"), c.expected);
    // The console list is the same for every type: the number in four columns, then the name
    // without its description.
    EXPECT_EQ(result.out, "   1 comp.lang.c\n   2 alt.test\n" + string(kAllDone));
    EXPECT_EQ(result.err, "");
  }
}

// Sixteen areas are the fewest that show both changes: from the tenth on the directory is a
// letter, and the sixteenth is "10". Decimal numbering would pass for the first nine.
TEST_F(ConfigOutput, AreaDirectoriesAreNumberedInHexadecimal) {
  const char* const kHex[] = {"1", "2", "3", "4", "5", "6", "7", "8",
                              "9", "a", "b", "c", "d", "e", "f", "10"};
  string list;
  string expected_cfg = string(kFullBlock);
  string expected_out;
  // Areas are numbered from 1 and kHex from 0, hence the i - 1. For i = 10 the directory is
  // /bbs/msgs/a.
  for (int i = 1; i <= 16; ++i) {
    const string name = "group." + std::to_string(i);
    list += name + "\n";
    expected_cfg += "SECHOI " + col50(name) + " /bbs/msgs/" + kHex[i - 1] + " _ ]\r\n";
    // The console counts in decimal, right-aligned to four columns: three blanks before 9, two
    // before 10.
    expected_out += (i < 10 ? "   " : "  ") + std::to_string(i) + " " + name + "\n";
  }
  write_list(list);
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"), expected_cfg + string(kEndLine));
  EXPECT_EQ(result.out, expected_out + string(kAllDone));
}

TEST_F(ConfigOutput, NamesAreCutToTheirFieldButShownWhole) {
  const string fifty(50, 'n');               // fills the field exactly
  // The Z is the one character beyond the field, so it tells the two outputs apart: it must be
  // missing from the file and present on the console.
  const string fifty_one = string(50, 'm') + "Z";  // the longest a line holds
  write_list(fifty + " description\n" + fifty_one + "\n");
  const TramelResult result = run(args_for("X"));
  ASSERT_EQ(result.exit_code, 0);
  // Both names fill all 50 columns, so the number follows directly, with only its own padding in
  // between.
  EXPECT_EQ(read_file("gantz.cfg"),
            string(kFullBlock) + "XECHOI " + fifty + "    1 _ ]\r\n" +
                "XECHOI " + string(50, 'm') + "    2 _ ]\r\n" + string(kEndLine));
  EXPECT_EQ(result.out,
            "   1 " + fifty + "\n   2 " + fifty_one + "\n" + string(kAllDone));
}

TEST_F(ConfigOutput, AnExistingFileIsReplaced) {
  // Longer than the new configuration, so that if the old file were written over without being
  // emptied, a tail of x would remain and the comparison would fail.
  write_file("gantz.cfg", string(4000, 'x'));
  write_list("alt.test\n");
  ASSERT_EQ(run(args_for("K")).exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            "FASTLOGS\r\nINBOUND   /bbs/in\r\nLOGFILE   /bbs/qzr.log\r\n"
            "BREAKLEN 63000\r\nSHARERETRIES 60\r\nINTERNOTSCANNED\r\n"
            "AREA " + col50("alt.test") + " /bbs/msgs/1\r\n" + string(kEndLine));
}

}  // namespace

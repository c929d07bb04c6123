// The command line: what is accepted, and the help text for everything else.
#include "tramel_run.h"

namespace {

// Compared byte for byte with standard output, so any change to the program's help text has to be
// made here too. Its lines end in a plain line feed, unlike those of the configuration.
constexpr std::string_view kHelp =
    "\n"
    "TRAMEL turns the NEWSROLL.TXT file into a QZR/GLOMBY config file\n"
    "\n"
    "TRAMEL.EXE <type> <msgpath> <outboundpath> <inboundpath> <logname>\n"
    "<type> is either X for MORBBS\n"
    "                 S for Squish\n"
    "                 J for JAM\n"
    "                 T for Telegard\n"
    "                 R for Renegade\n"
    "                 H for Hudson\n"
    "                 G for GoldBase\n"
    "                 * for *.MSG\n"
    "                 K for GLOMBY config file\n"
    "<msgpath> is either the path to the message base files for X,T,R,H,G\n"
    "          no trailing slash\n"
    "<outboundpath> no trailing slash\n"
    "<inboundpath>  no trailing slash\n"
    "<logname>      full path/filename of log file\n"
    "\n"
    "MORBBS Ex: \"TRAMEL.EXE X C:\\MORBBS\\MSGS C:\\BINK\\OUT C:\\BINK\\FILE "
    "C:\\BINK\\QZR.LOG\"\n"
    "\n";

struct Refusal {
  const char* what;
  std::vector<std::string> args;
};

// Five arguments are needed, so the second row lacks just the log name. The rows with args_for
// differ from an accepted command line only in the type, which must be exactly one known letter in
// its own case: "S" is accepted, "s" is not.
const Refusal kRefusals[] = {
    {"no arguments", {}},
    {"four arguments", {"S", "/bbs/msgs", "/bbs/out", "/bbs/in"}},
    {"a lower-case letter", args_for("s")},
    {"two letters", args_for("SS")},
    {"an unknown letter", args_for("Q")},
    {"an empty type", args_for("")},
};

class Arguments : public TramelTest {};

TEST_F(Arguments, RefusedCommandLinesShowTheHelpText) {
  // The list is there, so a missing gantz.cfg can only come from the refusal; without a list
  // nothing would be written either.
  write_list("comp.lang.c\n");
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    const TramelResult result = run(refusal.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, kHelp);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("gantz.cfg"));
  }
}

TEST_F(Arguments, FurtherArgumentsAreIgnored) {
  write_list("comp.lang.c\n");
  std::vector<std::string> args = args_for("X");
  // A sixth argument changes neither the exit code nor the file.
  args.push_back("extra");
  const TramelResult result = run(args);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            std::string(kFullBlock) + "XECHOI " + col50("comp.lang.c") +
                "    1 _ ]\r\n" + std::string(kEndLine));
}

}  // namespace

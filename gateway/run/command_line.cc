// Options come before or after the path; "--" ends them, so a
// configuration whose name begins with "-" can still be named.
#include "gateway/run/command_line.h"

#include <string_view>

namespace glomby {

// The header's extern declarations give these const arrays external linkage; without that include
// they would be local to this source.
const char kVersionText[] = "glomby 0.2\n";

const char kHelpText[] =
    "Usage: glomby [-q] CONFIG\n"
    "       glomby --check CONFIG\n"
    "       glomby --help | --version\n"
    "\n"
    "Gates the news bags (\"#! rnews\" batches named *.bag) of the configured\n"
    "inbound into Squish message bases and FidoNet packets.\n"
    "\n"
    "  -q, --quiet  write nothing to the console but errors (for timers and hooks)\n"
    "  --check      read CONFIG as a run would and list its problems and its areas;\n"
    "               exit 0 when there is none, 1 otherwise; reads no bag, writes\n"
    "               nothing\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit codes: 10 ended normally, nothing delivered; 20 ended normally,\n"
    "something delivered; 11 stopped on an error, nothing delivered; 21 stopped\n"
    "on an error after something was delivered; 1 could not start.\n"
    "See glomby(8).\n";

// Reads every argument before judging any, so a --help that follows a mistake still counts.
CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  int paths = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" or an empty argument fails the size test and counts as a path.
    if (!options_end && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_end = true;
      } else if (arg == "-q" || arg == "--quiet") {
        line.quiet = true;
      } else if (arg == "--check") {
        // Rank decides, not order: help over version over check over run, so "--version --check"
        // stays version.
        if (line.action == CommandLine::run) line.action = CommandLine::check;
      } else if (arg == "--help" || arg == "-h") {
        line.action = CommandLine::help;
      } else if (arg == "--version" || arg == "-V") {
        if (line.action != CommandLine::help) line.action = CommandLine::version;
      } else if (line.bad_option.empty()) {
        // Only the first unknown option is kept. Joined letters such as "-qV" are not split and
        // end up here.
        line.bad_option = std::string(arg);
      }
      continue;
    }
    ++paths;
    line.config_path = std::string(arg);
  }
  // Returns ahead of the error test, so "--help --bogus" is help even though bad_option is set.
  if (line.action == CommandLine::help || line.action == CommandLine::version) return line;
  // With "a b" paths is 2 and bad_option stays empty, which tells a wrong path count from an
  // unknown option.
  if (!line.bad_option.empty() || paths != 1) line.action = CommandLine::usage_error;
  return line;
}

}  // namespace glomby

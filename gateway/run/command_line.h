// The gateway's command line: a configuration path, or "--check" with one,
// "-q" for a run without console chatter, "--help" and "--version".
#pragma once
#include <string>

namespace glomby {

struct CommandLine {
  enum Action { run, check, help, version, usage_error } action = run;
  bool quiet = false;
  std::string config_path;
  std::string bad_option;  // usage_error: the option not known, if any
};

CommandLine parse_command_line(int argc, char** argv);

// The text of --help.
extern const char kHelpText[];

// The text of --version.
extern const char kVersionText[];

}  // namespace glomby

// The command line of tramel: which kind of configuration to write and the
// paths that go into it, or the help text when the line is not acceptable.
#pragma once

#include <optional>
#include <string>

namespace tramel {

struct Options {
  char type;  // one of X H G S J * T R K: the message base kind, or the gateway
  std::string msgpath;
  std::string outboundpath;
  std::string inboundpath;
  std::string logname;
};

// Accepts at least five arguments whose first is exactly one type letter;
// further arguments are ignored. None for any other command line.
std::optional<Options> parse_arguments(int argc, const char* const argv[]);

// The usage text, shown on standard output when the command line is refused.
extern const char kHelpText[];

}  // namespace tramel

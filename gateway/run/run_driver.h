// The gateway's run from banner to exit code.
#pragma once

namespace glomby {

struct Run;

// Runs the gateway with the command line `argv` and returns the exit code:
// 1 for start-up failures and usage errors; 10 or 20 for a normal end
// (nothing, something delivered), 11 or 21 for a stop on an error; 0 for
// --help and --version; 0 or 1 for --check.
int run_gateway(Run& run, int argc, char** argv);

}  // namespace glomby

// The gateway's run from banner to exit code.
#pragma once

namespace glomby {

struct Run;

// Runs the gateway with the command line `argv` and returns the exit code:
// 1 for start-up failures, else 20 when anything was delivered, else 10.
int run_gateway(Run& run, int argc, char** argv);

}  // namespace glomby

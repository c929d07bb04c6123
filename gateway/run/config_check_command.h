// glomby --check: the configuration read as a run reads it, its problems
// listed with their lines and its areas shown; no bag read, nothing written.
#pragma once
#include <string>

namespace glomby {

struct Run;

// Prints the report to standard output and returns the exit code: 0 with
// no problem, 1 otherwise (also when the file does not open).
int check_configuration(Run& run, const std::string& path);

}  // namespace glomby

// The end of a run. Once the configuration has been read every end, normal
// or fatal, goes through stop_run: it logs its message, closes every open
// file and unwinds to main, which exits with the code it carries.
#pragma once
#include <string_view>

namespace glomby {

struct Run;

// Thrown by stop_run and by the start-up failures; main catches it.
struct RunEnded {
  int exit_code;
};

// A run that stopped on an error: logs `message` (as text, not as a
// format) and writes it to standard error, closes all files and ends with
// 21 when something was delivered in the run, else 11, so that a script
// testing "20 or more" still tosses what was delivered.
[[noreturn]] void stop_run(Run& run, std::string_view message);

// The end of a run that went as it should: logs "Normal", closes all files
// and ends with 20 when anything was delivered, else 10.
[[noreturn]] void stop_run_normally(Run& run);

// The stop of an error with a fixed exit code, for the faults the design
// ends with 1.
[[noreturn]] void stop_run_with_code(Run& run, std::string_view message, int exit_code);

// Ends before the configuration is read: no log, no files to close.
[[noreturn]] void end_start_up(int exit_code);

// The exit code of a stop now: 10 or 20 for a normal end, 11 or 21 for a
// stop on an error. Delivered is what a sync point has seen on disk.
int delivery_exit_code(const Run& run, bool normal);

}  // namespace glomby

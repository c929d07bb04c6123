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

// Logs `message` (as text, not as a format), closes all files and ends
// with 20 when anything was delivered in the run, else 10.
[[noreturn]] void stop_run(Run& run, std::string_view message);

// The same with a fixed exit code, for the faults the design ends with 1.
[[noreturn]] void stop_run_with_code(Run& run, std::string_view message, int exit_code);

// Ends before the configuration is read: no log, no files to close.
[[noreturn]] void end_start_up(int exit_code);

// The exit code stop_run would give now.
int delivery_exit_code(const Run& run);

}  // namespace glomby

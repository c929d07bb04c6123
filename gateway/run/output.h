// Something a run writes to: the Squish bases, the packets of the links.
// Each writer puts its output in place in the run context at its first
// delivery; the sync point, stop_run and the retry waits reach the outputs
// only through this, so that the run's own code names no writer.
#pragma once

namespace glomby {

struct Run;

class Output {
 public:
  virtual ~Output() = default;
  // What is gathered goes to be written (to the write-behind, which the
  // sync point waits for). Ends the run through stop_run on a failure.
  virtual void write_back(Run& run) = 0;
  // Writes back and closes everything, so that other programs can have
  // it: before a wait for a file another program holds, and at the end.
  virtual void let_go(Run& run) = 0;
  // Closes everything without writing back what is gathered and without
  // reporting (a stop on a fault: the bags are kept and delivered again).
  virtual void drop(Run& run) = 0;
};

}  // namespace glomby

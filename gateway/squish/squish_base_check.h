// Looking over a base that has just been opened, before anything is
// written to it: a base whose last frame lies beyond its end is refused,
// and the first time a run opens a base, the damage an interrupted run can
// leave is repaired.
#pragma once
#include <cstdint>

namespace glomby {

struct Run;
struct SquishBase;

// Works on `base`, just opened and its header read, and sets its data_end
// and index_end. Ends the run with exit code 1 and "Bad Squish base
// <path>" when the base cannot be appended to; repairs
// (once per base and run) bytes past the end-of-file offset, a dangling
// next link of the last frame and an index that disagrees with the count
// of messages, logging "Repaired <path>".
void check_base(Run& run, SquishBase& base);

// Ends the run with "Can't write <path>".
[[noreturn]] void squish_write_failed(Run& run, const char* path);

}  // namespace glomby

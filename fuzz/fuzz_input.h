// What every fuzz target needs around the code it feeds: the input as a
// platform stream (an anonymous memory file, so nothing touches the disk),
// the console sent away (the fuzzer reports on standard error), and a check
// that fails loudly so that a broken invariant is a finding like a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace fuzzing {

// A stream reading exactly `size` bytes of `data` from their start; text
// streams drop carriage returns and end at Ctrl-Z as the configuration's do.
std::unique_ptr<platform::Stream> stream_over(const uint8_t* data, size_t size, bool text);

// Standard output to /dev/null: the gateway's console text would otherwise
// drown the fuzzer's own lines and slow every execution.
void silence_console();

// Aborts with `what` on standard error when `condition` is false.
void check(bool condition, const char* what);

}  // namespace fuzzing

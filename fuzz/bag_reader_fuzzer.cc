// The input is one mail bag. It is read on a fresh run whose areas are all
// packet areas without links, so dispatch reaches every area code path that
// a news article can reach without writing a file. breaklen is small so that
// articles of a few hundred bytes are already broken into parts; a large
// input is read a second time with the largest breaklen, where a part fills
// the body buffer to its last byte but one.
#include "fuzz/bag_run.h"
#include "fuzz/fuzz_input.h"
#include "gateway/run/run.h"

namespace {

constexpr uint16_t kSmallBreak = 200;
// A part of this length and one more line of 1024 characters, its carriage
// return and the terminator fill the body buffer exactly.
constexpr uint16_t kLargestBreak = glomby::kBodySize - (glomby::kLineSize + 2);
constexpr size_t kLargeInput = 60000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t breaklen : {kSmallBreak, kLargestBreak}) {
    if (breaklen == kLargestBreak && size < kLargeInput) break;
    auto run = fuzzing::fresh_run(breaklen);
    fuzzing::read_bag(*run, data, size);
    fuzzing::check_message(*run);
  }
  return 0;
}

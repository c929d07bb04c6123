// The input is the text of a bag; read_line cuts it into lines, and a plain
// byte-by-byte restatement of the line rules must cut it the same way:
// carriage returns dropped, a line feed ends the line and is consumed, 1024
// characters end it and the next line begins with what follows them, a NUL
// ends the line's text. The first byte of the input places the rest just
// before the end of the stream's first buffer (64 KiB), behind filler
// lines, so that lines are also cut across a refill.
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gateway/news/bag_reader.h"
#include "gateway/run/run.h"

namespace {

constexpr size_t kStreamBuffer = 64 * 1024;

// The next line of `text` from `*pos`, by the rules above.
bool expected_line(const std::string& text, size_t* pos, std::string* line) {
  bool any = *pos < text.size();
  std::string stored;
  while (*pos < text.size()) {
    char c = text[(*pos)++];
    if (c == '\n') break;
    if (c == '\r') continue;
    stored += c;
    if (stored.size() == glomby::kLineSize) break;
  }
  *line = stored.substr(0, strlen(stored.c_str()));
  return any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text;
  if (data[0] & 0x80) {
    // Filler lines of 63 characters up to 0 to 127 bytes before the refill.
    size_t filler = kStreamBuffer - (data[0] & 0x7F);
    for (size_t i = 0; i < filler; ++i) text += (i % 64 == 63) ? '\n' : 'f';
  }
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);

  auto run = std::make_unique<glomby::Run>();
  auto bag = fuzzing::stream_over(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
  glomby::PlainBagText bag_text(*bag);
  size_t pos = 0;
  for (;;) {
    unsigned length = 0;
    bool got = glomby::read_line(*run, bag_text, &length);
    std::string line;
    bool expected = expected_line(text, &pos, &line);
    fuzzing::check(got == expected, "read_line sees the end where the text ends");
    if (!got) break;
    fuzzing::check(length == line.size(), "line length as the rules give it");
    fuzzing::check(memcmp(run->line_buffer, line.data(), length) == 0, "line text as the rules give it");
    fuzzing::check(run->line_buffer[length] == '\0', "line text terminated");
  }
  return 0;
}

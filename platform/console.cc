// Output is fully buffered when standard output is not a terminal (a log
// of progress text can be large); on a terminal it is flushed before every
// wait so that a user watching sees the notice while it matters.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/clock.h"

namespace platform {

namespace {

struct ConsoleState {
  bool initialised = false;
  bool terminal = false;
  int attribute = kNormalText;
};

ConsoleState& state() {
  static ConsoleState s;
  if (!s.initialised) {
    s.initialised = true;
    s.terminal = isatty(STDOUT_FILENO) == 1;
    if (!s.terminal) setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
  return s;
}

const char* ansi_for(int attribute) { return attribute == kErrorText ? "\x1b[1;31m" : "\x1b[0m"; }

}  // namespace

void console_set_attribute(int attribute) {
  ConsoleState& s = state();
  s.attribute = attribute;
  if (s.terminal) fputs(ansi_for(attribute), stdout);
}

void console_write(const char* text, size_t length) {
  state();
  fwrite(text, 1, length, stdout);
}

void console_write(const char* text) { console_write(text, strlen(text)); }

void console_printf(const char* format, ...) {
  state();
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
}

void console_clear_to_end_of_line() {
  if (state().terminal) fputs("\x1b[K", stdout);
}

void console_flush() { fflush(stdout); }

void console_top_line_notice(const char* text) {
  ConsoleState& s = state();
  if (!s.terminal) {
    fputs(text, stdout);
    fputs("\n\r", stdout);
    fflush(stdout);
    wait_one_second();
    return;
  }
  fputs("\x1b" "7\x1b[1;1H", stdout);
  fputs(ansi_for(kErrorText), stdout);
  fputs("\x1b[K", stdout);
  fputs(text, stdout);
  fflush(stdout);
  wait_one_second();
  fputs("\x1b[1;1H", stdout);
  fputs(ansi_for(kNormalText), stdout);
  fputs("\x1b[K\x1b" "8", stdout);
  fputs(ansi_for(s.attribute), stdout);
  fflush(stdout);
}

}  // namespace platform

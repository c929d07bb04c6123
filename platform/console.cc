// Output is fully buffered when standard output is not a terminal (a log
// of progress text can be large); on a terminal it is flushed before every
// wait so that a user watching sees the notice while it matters.
#include "platform/console.h"

#include <algorithm>
#include <csignal>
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
  ConsoleMode mode = ConsoleMode::normal;
  bool error_line = false;  // quiet: within a line begun in the error colour
};

ConsoleState& state() {
  static ConsoleState s;
  if (!s.initialised) {
    s.initialised = true;
    s.terminal = isatty(STDOUT_FILENO) == 1;
    // A buffer of our own: given none, the C library takes the size of a
    // disk block (4 KiB) whatever size is asked for.
    static char buffer[1 << 16];
    if (!s.terminal) setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  return s;
}

const char* ansi_for(int attribute) { return attribute == kErrorText ? "\x1b[1;31m" : "\x1b[0m"; }

// Writes what the mode lets through. In quiet mode an error line ends at
// its line break although the colour stays: the design keeps the red on
// after a bag that did not open, and what follows is no error.
void emit(ConsoleState& s, const char* text, size_t length) {
  if (s.mode == ConsoleMode::normal) {
    fwrite(text, 1, length, stdout);
    return;
  }
  if (s.mode == ConsoleMode::silent || !s.error_line) return;
  const void* end = memchr(text, '\n', length);
  size_t shown = end ? static_cast<size_t>(static_cast<const char*>(end) - text) + 1 : length;
  if (shown < length && text[shown] == '\r') ++shown;
  fwrite(text, 1, shown, stdout);
  if (end) s.error_line = false;
}

}  // namespace

void console_set_mode(ConsoleMode mode) { state().mode = mode; }

void console_set_attribute(int attribute) {
  ConsoleState& s = state();
  s.attribute = attribute;
  s.error_line = attribute == kErrorText;
  if (s.terminal && s.mode != ConsoleMode::silent) fputs(ansi_for(attribute), stdout);
}

void console_write(const char* text, size_t length) { emit(state(), text, length); }

void console_write(const char* text) { console_write(text, strlen(text)); }

void console_printf(const char* format, ...) {
  ConsoleState& s = state();
  if (s.mode != ConsoleMode::normal && !s.error_line) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  emit(s, text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

void console_clear_to_end_of_line() {
  ConsoleState& s = state();
  if (s.terminal && s.mode == ConsoleMode::normal) fputs("\x1b[K", stdout);
}

void console_flush() { fflush(stdout); }

void console_ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

void console_top_line_notice(const char* text) {
  ConsoleState& s = state();
  if (s.mode != ConsoleMode::normal) {
    wait_one_second();
    return;
  }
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

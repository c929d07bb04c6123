// The text console on standard output. On a terminal the design's text
// attributes become ANSI colours and the retry notice is drawn on the top
// line; otherwise the same text goes out without escape sequences.
#pragma once
#include <cstddef>

namespace platform {

enum ConsoleAttribute { kNormalText = 7, kErrorText = 12 };

void console_set_attribute(int attribute);
void console_write(const char* text, size_t length);
void console_write(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_clear_to_end_of_line();
void console_flush();

// A console that cannot be written (a reader that went away: `glomby cfg |
// head`) is ignored, as a log that cannot be written is: the broken pipe
// must not end the run.
void console_ignore_broken_pipe();

// Quiet (glomby -q, for timers and mailer hooks): nothing reaches the
// console but lines in the error colour, each up to its line break. Silent
// (--check, whose report is its own output): nothing at all.
enum class ConsoleMode { normal, quiet, silent };
void console_set_mode(ConsoleMode mode);

// Draws `text` on the top line in the error colour, waits one second, then
// removes it, leaving the caller's cursor and attribute as they were.
void console_top_line_notice(const char* text);

}  // namespace platform

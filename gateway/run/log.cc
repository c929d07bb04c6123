// Without fastlogs the log is opened and closed for every line, so other
// programs may write the same log between our lines. A log is never
// truncated: one held by another program is left alone, and a missing one is
// created without truncation.
//
// Only a log that another program holds is waited for (its lock); any other
// failure (a missing directory, a refused permission, too many open files)
// fails at once. A line that cannot go to the log goes to standard error,
// and once the log has failed so do the run's later lines: each would cost
// the same wait again. Without a log file in the configuration the lines go
// to standard error too.
//
// Lines that open and close the log each are written by a LogWriter on a
// thread of its own (gateway/run/log_writer.h); the log is kept open only
// on the run thread, after what the writer holds is written.
#include "gateway/run/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gateway/run/log_writer.h"
#include "gateway/run/run.h"
#include "platform/clock.h"

namespace glomby {

namespace {

// Control characters of logged text (a bag name may hold a line feed) are
// shown escaped, so that no text can make a line of its own.
void escape_controls(const char* text, char* out, size_t room) {
  size_t n = 0;
  for (; *text && n + 1 < room; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 0x20 && c != 0x7f) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    if (n + 5 >= room) break;
    n += static_cast<size_t>(snprintf(out + n, room - n, "\\x%02x", c));
  }
  out[n] = '\0';
}

// "  %2.2s %3.3s %8.8s GLMB %s\r\n" with day, month and time of now_time.
size_t format_line(Run& run, const char* text, char* out, size_t room) {
  run.now_time = platform::clock_now();
  struct tm t = platform::local_time(run.now_time);
  return static_cast<size_t>(snprintf(out, room, "  %02d %3.3s %02d:%02d:%02d GLMB %s\r\n",
                                      t.tm_mday, platform::kMonthNames[t.tm_mon % 12], t.tm_hour, t.tm_min,
                                      t.tm_sec, text));
}

}  // namespace

bool log_on_standard_error(const Run& run) {
  return !run.config.settings.logfile || run.log_failed ||
         (run.log_writer && run.log_writer->failed());
}

void finish_log_lines(Run& run) {
  if (run.log_writer) run.log_writer->drain();
}

void log_text(Run& run, const char* text) {
  char message[256];
  escape_controls(text, message, sizeof message);
  const Settings& settings = run.config.settings;
  char line[300];

  const bool keep_open = settings.fastlogs || run.log_batch;
  // Once there is a writer, it takes every such line, also after the log
  // failed, so that those on standard error keep their order too.
  if (!keep_open && settings.logfile && !run.log_failed) {
    if (!run.log_writer)
      run.log_writer = std::make_unique<LogWriter>(*settings.logfile, settings.shareretries);
    const size_t n = format_line(run, message, line, sizeof line);
    if (run.log_writer->add(line, n)) return;
  }
  if (!log_on_standard_error(run) && !(keep_open && run.log_stream)) {
    finish_log_lines(run);  // the writer's lines first
    run.log_stream = open_log_file(*settings.logfile, settings.shareretries);
    run.log_failed = !run.log_stream;
  }
  if (log_on_standard_error(run)) {
    size_t n = format_line(run, message, line, sizeof line);
    fwrite(line, 1, n, stderr);
    return;
  }
  size_t n = format_line(run, message, line, sizeof line);
  run.log_stream->write(line, n);
  if (!keep_open) {
    run.log_stream->close();
    run.log_stream.reset();
  } else if (settings.fastlogs) {
    // Keep each line out of our buffer, so a crash loses no log line.
    if (!run.log_stream->flush()) {
      run.log_stream->close();
      run.log_stream.reset();
    }
  }
}

LogBatch::LogBatch(Run& run) : run_(run) {
  finish_log_lines(run);  // in order before the lines kept open
  run.log_batch = true;
}

LogBatch::~LogBatch() {
  run_.log_batch = false;
  if (run_.config.settings.fastlogs || !run_.log_stream) return;
  run_.log_stream->close();
  run_.log_stream.reset();
}

void log_line(Run& run, const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log_text(run, message);
}

}  // namespace glomby

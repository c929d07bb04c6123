// Without fastlogs the log is opened and closed for every line, so other
// programs may write the same log between our lines. A log is never
// truncated: one held by another program is left alone, and a missing one is
// created without truncation. Without a log
// file in the configuration the lines go to standard error.
#include "gateway/run/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gateway/news/date_check.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "platform/clock.h"

namespace glomby {

namespace {

std::unique_ptr<platform::Stream> open_log(Run& run, const std::string& path) {
  const uint16_t retries = run.config.settings.shareretries;
  platform::OpenCause cause;
  run.retry_count = 0;
  for (;;) {
    auto stream = share_open(run, path, "ab", &cause);
    if (stream) return stream;
    ++run.retry_count;
    if (run.retry_count >= retries || cause == platform::OpenCause::file_not_found) break;
    platform::wait_one_second();
  }
  if (cause == platform::OpenCause::access_denied) return nullptr;
  // The log is missing: create it, but with "r+b", not "wb". Another run
  // may create it in between (two runs started together), and "wb" would
  // then truncate that run's lines once our retry gets the file.
  run.retry_count = 0;
  for (;;) {
    auto stream = share_open(run, path, "r+b", &cause);
    if (stream && stream->seek_end()) return stream;
    ++run.retry_count;
    if (run.retry_count >= retries) return nullptr;
    platform::wait_one_second();
  }
}

// "  %2.2s %3.3s %8.8s GLMB %s\r\n" with day, month and time of now_time.
size_t format_line(Run& run, const char* text, char* out, size_t room) {
  run.now_time = platform::clock_now();
  struct tm t = platform::local_time(run.now_time);
  return static_cast<size_t>(snprintf(out, room, "  %02d %3.3s %02d:%02d:%02d GLMB %s\r\n",
                                      t.tm_mday, kMonthNames[t.tm_mon % 12], t.tm_hour, t.tm_min,
                                      t.tm_sec, text));
}

}  // namespace

void log_text(Run& run, const char* text) {
  char message[256];
  snprintf(message, sizeof message, "%s", text);
  const Settings& settings = run.config.settings;
  char line[300];

  if (!settings.logfile) {
    size_t n = format_line(run, message, line, sizeof line);
    fwrite(line, 1, n, stderr);
    return;
  }
  if (!(settings.fastlogs && run.log_stream)) {
    run.log_stream = open_log(run, *settings.logfile);
    if (!run.log_stream) return;
  }
  size_t n = format_line(run, message, line, sizeof line);
  run.log_stream->write(line, n);
  if (!settings.fastlogs) {
    run.log_stream->close();
    run.log_stream.reset();
  } else {
    // Keep each line out of our buffer, so a crash loses no log line.
    if (!run.log_stream->flush()) {
      run.log_stream->close();
      run.log_stream.reset();
    }
  }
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

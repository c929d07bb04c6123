// The log file: one line per event in the fixed form
// "  DD Mon hh:mm:ss GLMB message\r\n". No failure of the log stops a run.
#pragma once

namespace glomby {

struct Run;

// Formats and writes one log line (to standard error when the log cannot be
// opened). The message is cut to 255 characters; control characters in it
// are shown as "\xHH".
void log_line(Run& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same for a ready text, which is not used as a format.
void log_text(Run& run, const char* text);

// While one lives, the log stays open between lines, as with FASTLOGS, and
// the lines are written out together when it ends: for the lines of the
// run's summary, one for every area, which would otherwise each open, lock
// and close the log.
class LogBatch {
 public:
  explicit LogBatch(Run& run);
  ~LogBatch();
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;

 private:
  Run& run_;
};

// Whether log lines go to standard error: no log file is configured, or it
// has failed in this run (as far as the lines written so far tell; see
// finish_log_lines).
bool log_on_standard_error(const Run& run);

// Waits until every line logged so far is in the log (or on standard
// error): lines are written on a thread of their own.
void finish_log_lines(Run& run);

}  // namespace glomby

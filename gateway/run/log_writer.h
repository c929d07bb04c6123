// Log lines written on a thread of their own, in the order they were
// logged, each as before: the log opened, locked, appended to and closed.
// A line that extends the log waits for the filesystem's journal while a
// sync point's sync commits it, and the run thread used to wait with it
// (a packets-only run of the bench spent 42 ms of 260 in such writes).
//
// A line that cannot go to the log (its open fails, or it stays held by
// another program past the retries) goes to standard error, and so does
// every later line: each would cost the same wait again.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stream.h"

namespace glomby {

// Opens the log for appending: "ab", and a missing one created with
// "r+b" (never "wb", which would truncate a log another run created in
// between), waiting a second at a time while another program holds it, at
// most `retries` times. None when it cannot be had.
std::unique_ptr<platform::Stream> open_log_file(const std::string& path, uint16_t retries);

class LogWriter {
 public:
  LogWriter(std::string path, uint16_t retries);
  // Writes what is queued first.
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues one line; false when no thread can be had, and the caller
  // writes it itself.
  bool add(const char* line, size_t length);
  // Waits until every line queued has been written.
  void drain();
  // A line went to standard error instead of the log. Settled once
  // drained.
  bool failed() const;

 private:
  void serve();

  const std::string path_;
  const uint16_t retries_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wakes_;
  std::condition_variable drained_;
  std::deque<std::string> lines_;
  bool writing_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  bool no_thread_ = false;
};

}  // namespace glomby

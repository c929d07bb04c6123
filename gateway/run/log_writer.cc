/*
 * Hands log lines from the run thread to one writing thread through a queue under a mutex. add()
 * queues and wakes the thread, serve() takes one line at a time and opens and closes the log
 * around it, and drain() waits for the queue to empty. The first line that cannot be written sets
 * failed_, which stays set.
 */
#include "gateway/run/log_writer.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/clock.h"
#include "platform/open_file.h"

namespace glomby {

namespace {

// One open of the log; errno tells a held log from any other failure.
std::unique_ptr<platform::Stream> open_once(const std::string& path, bool create) {
  platform::OpenMode mode;
  mode.write = true;
  mode.read = create;
  mode.create = create;
  mode.regular_only = true;
  platform::OpenCause cause;
  const int fd = platform::open_exclusive(path.c_str(), mode, &cause);
  if (fd < 0) {
    // open_log_file decides by errno whether to create the log, so a missing file is put there.
    if (cause == platform::OpenCause::file_not_found) errno = ENOENT;
    return nullptr;
  }
  auto stream = std::make_unique<platform::Stream>(fd, false);
  if (!stream->seek_end()) return nullptr;
  return stream;
}

std::unique_ptr<platform::Stream> attempt(const std::string& path, bool create, uint16_t retries) {
  // Counts opens, not waits: 3 retries give three opens with two waits between, and 0 or 1 gives a
  // single open.
  for (uint16_t tries = 1;; ++tries) {
    auto stream = open_once(path, create);
    if (stream) return stream;
    if (tries >= retries || !platform::held_elsewhere(errno)) return nullptr;
    platform::wait_one_second();
  }
}

}  // namespace

std::unique_ptr<platform::Stream> open_log_file(const std::string& path, uint16_t retries) {
  auto stream = attempt(path, false, retries);
  if (stream || errno != ENOENT) return stream;
  return attempt(path, true, retries);
}

LogWriter::LogWriter(std::string path, uint16_t retries)
    : path_(std::move(path)), retries_(retries) {
  try {
    // Started in the body, not the initializer list: thread_ is declared before the mutex and the
    // queue that serve() uses.
    thread_ = std::thread(&LogWriter::serve, this);
  } catch (const std::system_error&) {
    no_thread_ = true;
  }
}

LogWriter::~LogWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that serve() cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  wakes_.notify_all();
  thread_.join();
}

bool LogWriter::add(const char* line, size_t length) {
  if (no_thread_) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line, length);
  }
  wakes_.notify_one();
  return true;
}

void LogWriter::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough, as serve() takes a line out before writing it.
  drained_.wait(lock, [this] { return lines_.empty() && !writing_; });
}

bool LogWriter::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void LogWriter::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wakes_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
    if (lines_.empty()) return;  // stopping, and everything written
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    writing_ = true;
    const bool failed = failed_;
    // Opening may wait seconds for another program; with the mutex free, add() does not wait
    // along.
    lock.unlock();
    bool written = false;
    if (!failed) {
      auto stream = open_log_file(path_, retries_);
      if (stream) {
        stream->write(line.data(), line.size());
        stream->close();
        written = true;
      }
    }
    if (!written) fwrite(line.data(), 1, line.size(), stderr);
    lock.lock();
    // Set before the waiters in drain() can go on, so failed() is settled for them.
    if (!written) failed_ = true;
    writing_ = false;
    if (lines_.empty()) drained_.notify_all();
  }
}

}  // namespace glomby

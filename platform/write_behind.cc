#include "platform/write_behind.h"

#include <system_error>

namespace platform {

void WriteBehind::start_worker() {
  if (worker_.joinable() || no_thread_ || stopping_) return;
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    no_thread_ = true;
  }
}

bool WriteBehind::hold(std::function<void()> first) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_worker();
  if (held_ || !worker_.joinable()) return false;
  held_ = true;
  held_after_ = submitted_;
  // A `first` still to run, for earlier jobs, runs later and so covers
  // these as well (see work()).
  if (!first_pending_) first_after_ = submitted_;
  first_ = std::move(first);
  first_pending_ = true;
  return true;
}

void WriteBehind::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

uint64_t WriteBehind::submit(WriteJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  start_worker();
  const uint64_t number = ++submitted_;
  if (!worker_.joinable()) {
    // No thread (none to be had, or stopped, and so nothing queued): the
    // job runs here, or is skipped after a failure or a stop.
    const bool skip = (failed_ || stopping_) && !job.always;
    lock.unlock();
    const bool ok = run_or_skip(job, skip);
    lock.lock();
    if (!ok) failed_ = true;
    finished_ = number;
    changed_.notify_all();
    return number;
  }
  changed_.wait(lock, [&] { return held_ || queued_bytes_ <= max_queued_bytes_ || queue_.empty(); });
  queued_bytes_ += job.bytes;
  queue_.push_back(std::move(job));
  changed_.notify_all();
  return number;
}

bool WriteBehind::run_or_skip(WriteJob& job, bool skip) {
  if (skip) {
    if (job.skip) job.skip();
    return false;
  }
  std::string path;
  if (job.run(path)) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_path_.empty()) failed_path_ = path;
  return false;
}

void WriteBehind::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return (!queue_.empty() && (!held_ || finished_ < held_after_)) || stopping_;
    });
    if (queue_.empty()) return;
    if (first_pending_ && finished_ >= first_after_) {
      // Run for the jobs before a hold that is still on: it must run again
      // for the jobs of that hold, once it is released.
      const bool during_hold = held_;
      std::function<void()> first = first_;
      first_pending_ = false;
      lock.unlock();
      if (first) first();
      lock.lock();
      if (during_hold && !first_pending_) {
        first_pending_ = true;
        first_after_ = held_after_;
      }
      continue;
    }
    WriteJob job = std::move(queue_.front());
    queue_.pop_front();
    const bool skip = (failed_ || stopping_) && !job.always;
    lock.unlock();
    const bool ok = run_or_skip(job, skip);
    const size_t bytes = job.bytes;
    job = WriteJob{};  // what it held goes before the next job begins
    lock.lock();
    if (!ok) failed_ = true;
    queued_bytes_ -= bytes;
    ++finished_;
    changed_.notify_all();
  }
}

bool WriteBehind::accepting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopping_;
}

uint64_t WriteBehind::submitted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return submitted_;
}

bool WriteBehind::wait_for(uint64_t number) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_ && number > held_after_) {
    held_ = false;  // released: the wait is for one of them
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return finished_ >= number; });
  return !failed_;
}

bool WriteBehind::done(uint64_t number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ >= number;
}

std::string WriteBehind::failed_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_path_;
}

void WriteBehind::stop() {
  release();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

}  // namespace platform

// A job may begin when it is the next of its lane, no job of its lane is
// running, and its number is at most may_begin_through(): not past an
// unfinished `ahead` job, a hold, or a `first` still to run. ready_ holds
// the next job of each lane that is free, by number, so its smallest entry
// says whether anything may begin. With one thread this runs the jobs in
// the order they were handed over, as a plain queue would.
//
// A `first` is due once every job up to its point has ended and a job
// after it waits: then no job runs at all, as all those before have ended
// and all those after wait for it.
#include "platform/write_behind.h"

#include <algorithm>
#include <system_error>

namespace platform {

WriteBehind::WriteBehind(size_t max_queued_bytes, unsigned threads)
    : max_queued_bytes_(max_queued_bytes), most_threads_(threads) {
  workers_.reserve(threads);
}

unsigned WriteBehind::default_threads() {
  // One core stays with the caller; a run writes to a few files at once,
  // and more threads than that would only wait.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 2 ? cores - 1 : 1u, 1u, 4u);
}

void WriteBehind::start_worker() {
  if (stopping_ || workers_.size() >= most_threads_) return;
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    most_threads_ = static_cast<unsigned>(workers_.size());  // no more to be had
  }
}

uint64_t WriteBehind::finished() const {
  return unfinished_.empty() ? submitted_ : *unfinished_.begin() - 1;
}

uint64_t WriteBehind::may_begin_through() const {
  uint64_t limit = UINT64_MAX;
  if (!ahead_.empty()) limit = *ahead_.begin();
  if (held_) limit = std::min(limit, held_after_);
  if (first_pending_) limit = std::min(limit, first_after_);
  if (first_running_) limit = std::min(limit, running_first_after_);
  return limit;
}

bool WriteBehind::first_due() const {
  return first_pending_ && !first_running_ && finished() >= first_after_ && !ready_.empty() &&
         (!held_ || ready_.begin()->first <= held_after_);
}

bool WriteBehind::hold(std::function<void()> first) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (workers_.empty()) start_worker();
  if (held_ || workers_.empty() || stopping_) return false;
  held_ = true;
  held_after_ = submitted_;
  // A `first` still to run, for earlier jobs, runs later and so covers
  // these as well (see run_first()).
  if (!first_pending_) first_after_ = submitted_;
  first_ = std::move(first);
  first_pending_ = true;
  return true;
}

void WriteBehind::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  work_.notify_all();
}

uint64_t WriteBehind::submit(WriteJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty()) start_worker();
  const uint64_t number = ++submitted_;
  unfinished_.insert(unfinished_.end(), number);
  if (workers_.empty() || stopping_) {
    // No thread (none to be had, or stopped): the job runs here once those
    // before it have ended, or is skipped after a failure or a stop.
    ended_.wait(lock, [&] { return *unfinished_.begin() == number; });
    const bool skip = (failed_ || stopping_) && !job.always;
    lock.unlock();
    const bool ok = run_or_skip(job, number, skip);
    job = WriteJob{};
    lock.lock();
    if (!ok) failed_ = true;
    unfinished_.erase(number);
    ended_.notify_all();
    return number;
  }
  ended_.wait(lock, [&] { return held_ || queued_bytes_ <= max_queued_bytes_ || queued_ == 0; });
  const uint64_t key = job.lane;
  queued_bytes_ += job.bytes;
  if (job.ahead) ahead_.insert(ahead_.end(), number);
  Lane& lane = lanes_[key];
  if (lane.jobs.empty() && !lane.busy) ready_.emplace(number, key);
  lane.jobs.push_back({number, std::move(job)});
  ++queued_;
  // A thread more only for a lane more than there are threads, and while
  // none of them waits for work.
  if (idle_ == 0 && lanes_.size() > workers_.size()) start_worker();
  work_.notify_one();
  return number;
}

bool WriteBehind::run_or_skip(WriteJob& job, uint64_t number, bool skip) {
  if (skip) {
    if (job.skip) job.skip();
    return false;
  }
  std::string path;
  if (job.run(path)) return true;
  // Named by number, not by time: jobs of other lanes may fail at once.
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_number_ == 0 || number < failed_number_) {
    failed_number_ = number;
    failed_path_ = path;
  }
  return false;
}

void WriteBehind::run_first(std::unique_lock<std::mutex>& lock) {
  // Run for the jobs before a hold that is still on: it must run again for
  // the jobs of that hold, once it is released.
  const bool during_hold = held_;
  std::function<void()> first = first_;
  first_pending_ = false;
  first_running_ = true;
  running_first_after_ = first_after_;
  lock.unlock();
  if (first) first();
  lock.lock();
  first_running_ = false;
  if (during_hold && !first_pending_) {
    first_pending_ = true;
    first_after_ = held_after_;
  }
  work_.notify_all();
}

void WriteBehind::run_next(std::unique_lock<std::mutex>& lock, uint64_t key) {
  ready_.erase(ready_.begin());
  Lane& lane = lanes_.find(key)->second;  // stays put: a busy lane is not erased
  Queued queued = std::move(lane.jobs.front());
  lane.jobs.pop_front();
  lane.busy = true;
  --queued_;
  const bool skip = (failed_ || stopping_) && !queued.job.always;
  lock.unlock();
  const bool ok = run_or_skip(queued.job, queued.number, skip);
  const size_t bytes = queued.job.bytes;
  queued.job = WriteJob{};  // what it held goes before the next job begins
  lock.lock();
  if (!ok) failed_ = true;
  queued_bytes_ -= bytes;
  unfinished_.erase(queued.number);
  ahead_.erase(queued.number);
  lane.busy = false;
  if (lane.jobs.empty())
    lanes_.erase(key);
  else
    ready_.emplace(lane.jobs.front().number, key);
  if (idle_ > 0) work_.notify_all();
  ended_.notify_all();
}

void WriteBehind::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (first_due()) {
      run_first(lock);
    } else if (!ready_.empty() && ready_.begin()->first <= may_begin_through()) {
      run_next(lock, ready_.begin()->second);
    } else if (stopping_ && queued_ == 0) {
      return;
    } else {
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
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
    work_.notify_all();
  }
  ended_.wait(lock, [&] { return finished() >= number; });
  return !failed_;
}

bool WriteBehind::done(uint64_t number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished() >= number;
}

std::string WriteBehind::failed_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_path_;
}

void WriteBehind::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    stopping_ = true;
    work_.notify_all();
  }
  // No thread is made once stopping: the list stays as it is meanwhile.
  for (std::thread& worker : workers_) worker.join();
  std::lock_guard<std::mutex> lock(mutex_);
  workers_.clear();
}

}  // namespace platform

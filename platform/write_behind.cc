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

namespace {

constexpr size_t kKeptLanes = 64;

}  // namespace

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

void WriteBehind::limit_threads(unsigned threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  most_threads_ = std::min(most_threads_, threads);
}

void WriteBehind::start_worker() {
  if (stopping_ || workers_.size() >= most_threads_) return;
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    most_threads_ = static_cast<unsigned>(workers_.size());  // no more to be had
  }
}

void WriteBehind::note_ended(uint64_t number) {
  ended_after_[number - finished_ - 1] = true;
  while (!ended_after_.empty() && ended_after_.front()) {
    ended_after_.pop_front();
    ++finished_;
  }
  while (!ahead_.empty() && (ahead_.front() <= finished_ ||
                             ended_after_[ahead_.front() - finished_ - 1]))
    ahead_.pop_front();
}

void WriteBehind::make_ready(uint64_t number, uint64_t lane) {
  const std::pair<uint64_t, uint64_t> entry(number, lane);
  ready_.insert(std::upper_bound(ready_.begin(), ready_.end(), entry), entry);
}

uint64_t WriteBehind::may_begin_through() const {
  uint64_t limit = UINT64_MAX;
  if (!ahead_.empty()) limit = ahead_.front();
  if (held_) limit = std::min(limit, held_after_);
  if (first_pending_) limit = std::min(limit, first_after_);
  if (first_running_) limit = std::min(limit, running_first_after_);
  return limit;
}

bool WriteBehind::first_due() const {
  return first_pending_ && !first_running_ && finished_ >= first_after_ && !ready_.empty() &&
         (!held_ || ready_.begin()->first <= held_after_);
}

bool WriteBehind::startable() const {
  return first_due() || (!ready_.empty() && ready_.begin()->first <= may_begin_through());
}

size_t WriteBehind::startable_jobs(size_t most) const {
  size_t count = first_due() ? 1 : 0;
  const uint64_t limit = may_begin_through();
  for (auto it = ready_.begin(); count < most && it != ready_.end() && it->first <= limit; ++it)
    ++count;
  return count;
}

void WriteBehind::wake_for(size_t jobs) {
  if (idle_ > 0 && startable_jobs(jobs) >= jobs) work_.notify_one();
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
  ended_after_.push_back(false);
  if (workers_.empty() || stopping_) {
    // No thread (none to be had, or stopped): the job runs here once those
    // before it have ended, or is skipped after a failure or a stop.
    await(lock, [&] { return finished_ + 1 == number; });
    const bool skip = (failed_ || stopping_) && !job.always;
    lock.unlock();
    const bool ok = run_or_skip(job, number, skip);
    job = WriteJob{};
    lock.lock();
    if (!ok) failed_ = true;
    note_ended(number);
    if (waiters_ > 0) ended_.notify_all();
    return number;
  }
  await(lock, [&] { return held_ || queued_bytes_ <= max_queued_bytes_ || queued_ == 0; });
  const uint64_t key = job.lane;
  queued_bytes_ += job.bytes;
  if (job.ahead) ahead_.push_back(number);
  Lane& lane = lanes_[key];
  if (lane.jobs.empty() && !lane.busy) {
    make_ready(number, key);
    ++active_lanes_;
  }
  lane.jobs.push_back({number, std::move(job)});
  ++queued_;
  // A thread more only for a lane more than there are threads, and while
  // none of them waits for work.
  if (idle_ == 0 && active_lanes_ > workers_.size()) start_worker();
  // A running thread takes this job when it ends its own, or wakes another
  // (see run_next): a wake costs the caller more than most jobs take to
  // wait.
  if (running_ == 0) wake_for(1);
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
}

void WriteBehind::run_next(std::unique_lock<std::mutex>& lock, uint64_t key) {
  ready_.erase(ready_.begin());
  Lane& lane = lanes_.find(key)->second;  // stays put: a busy lane is not erased
  Queued queued = std::move(lane.jobs.front());
  lane.jobs.pop_front();
  lane.busy = true;
  --queued_;
  ++running_;
  const bool skip = (failed_ || stopping_) && !queued.job.always;
  // While a caller waits, another thread for work beside the next job,
  // which this thread takes itself, sooner than a woken one would.
  if (waiters_ > 0) wake_for(2);
  lock.unlock();
  const bool ok = run_or_skip(queued.job, queued.number, skip);
  const size_t bytes = queued.job.bytes;
  queued.job = WriteJob{};  // what it held goes before the next job begins
  lock.lock();
  if (!ok) failed_ = true;
  queued_bytes_ -= bytes;
  note_ended(queued.number);
  lane.busy = false;
  --running_;
  if (!lane.jobs.empty()) {
    make_ready(lane.jobs.front().number, key);
  } else {
    --active_lanes_;
    // Kept while few, so that a lane's queue is not made anew for each job.
    if (lanes_.size() > kKeptLanes) lanes_.erase(key);
  }
  if (stopping_ && queued_ == 0) work_.notify_all();  // the idle threads end
  if (waiters_ > 0) ended_.notify_all();
}

void WriteBehind::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (first_due()) {
      run_first(lock);
    } else if (startable()) {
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

bool WriteBehind::accepting() const { return !stopping_.load(std::memory_order_relaxed); }

uint64_t WriteBehind::submitted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return submitted_;
}

bool WriteBehind::holding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool WriteBehind::wait_for(uint64_t number) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_ && number > held_after_) {
    held_ = false;  // released: the wait is for one of them
    work_.notify_all();
  }
  await(lock, [&] { return finished_ >= number; });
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

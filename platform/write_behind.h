// Write-behind: jobs that write to files, run in the order they were
// handed over on a thread of their own, so that the copy into the page
// cache overlaps with the work of the caller. Without a thread to be had,
// each job runs at once in the caller.
//
// After the first job that fails, and after a stop, later jobs are
// skipped (their `skip` part runs instead, which lets go of what they
// hold) unless they are marked `always`; waiting reports the failure with
// the path the failed job named.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

struct WriteJob {
  // Does the writing; returns false and names the file on a failure.
  std::function<bool(std::string& failed_path)> run;
  // Runs instead of `run` once the queue has stopped (may be empty).
  std::function<void()> skip;
  size_t bytes = 0;  // what the job holds, for the bound on the queue
  bool always = false;  // runs after a failure or a stop too
};

class WriteBehind {
 public:
  explicit WriteBehind(size_t max_queued_bytes) : max_queued_bytes_(max_queued_bytes) {}
  ~WriteBehind() { stop(); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands the job over, waiting first while the queue holds more than its
  // bound. Returns its number; jobs are numbered from 1 in order.
  uint64_t submit(WriteJob job);
  // Whether the queue still takes jobs to its thread (it has not been
  // stopped).
  bool accepting() const;
  // The number of the last job handed over (0: none yet).
  uint64_t submitted() const;
  // Waits until every job up to `number` has run or been skipped. Returns
  // false when one of them failed or was skipped.
  bool wait_for(uint64_t number);
  // Whether every job up to `number` has run or been skipped, without
  // waiting.
  bool done(uint64_t number) const;
  // The file named by the failed job (empty while none has failed).
  std::string failed_path() const;
  // Until release(), no job handed over from now on begins and submit()
  // does not wait for room. Once released, `first` runs on the worker
  // before the first of those jobs (jobs handed over before go on): what
  // they depend on is done there, off the caller's thread. A wait for one
  // of them, and a stop, release them. False where jobs run in the caller
  // (no thread to be had), or while held already: nothing is held then.
  // A hold released at once only puts `first` before the next job.
  bool hold(std::function<void()> first);
  void release();
  // Skips every job not yet begun (but runs those marked `always`), waits
  // for them, ends the thread. Later jobs run at once in the caller, or
  // are skipped, the same way.
  void stop();

 private:
  void work();
  // Makes the worker thread when there is none yet; under the lock.
  void start_worker();
  // Runs the job, or its skip part; false when it failed or was skipped.
  // Called under no lock.
  bool run_or_skip(WriteJob& job, bool skip);

  const size_t max_queued_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<WriteJob> queue_;
  size_t queued_bytes_ = 0;
  uint64_t submitted_ = 0;
  uint64_t finished_ = 0;  // jobs run or skipped, in order
  bool failed_ = false;    // a job failed, or the queue was stopped
  bool stopping_ = false;
  bool held_ = false;
  uint64_t held_after_ = 0;  // the last job that a hold lets begin
  // The `first` of a hold, to run before any job after `first_after_`.
  std::function<void()> first_;
  bool first_pending_ = false;
  uint64_t first_after_ = 0;
  bool no_thread_ = false;  // the thread could not be made: jobs run in submit
  std::string failed_path_;
  std::thread worker_;
};

}  // namespace platform

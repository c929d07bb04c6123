// Write-behind: jobs that write to files, run on a few threads of their
// own so that the copy into the page cache overlaps with the work of the
// caller. Each job names its lane (the file it writes): the jobs of one
// lane run one at a time in the order they were handed over; jobs of
// different lanes may run at once. A busy thread takes the next job when
// it ends its own; a thread that waits for work is woken for a job when
// none is busy, or while a caller waits for jobs to end (a wake-up costs
// the caller more than most jobs take to wait), and a new one is made for
// a job of another lane when every thread is busy. Without a thread to be
// had, each job runs at once in the caller.
//
// Jobs are numbered from 1 as they are handed over. Waiting for a number
// waits for every job up to it, in whatever order they end.
//
// After the first job that fails, and after a stop, jobs not yet begun are
// skipped (their `skip` part runs instead, which lets go of what they
// hold) unless they are marked `always`; waiting reports the failure with
// the path the failed job named. A job of another lane, handed over after
// the one that failed, may have begun before the failure: it runs to its
// end.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

struct WriteJob {
  // Does the writing; returns false and names the file on a failure.
  std::function<bool(std::string& failed_path)> run;
  // Runs instead of `run` once the queue has stopped (may be empty).
  std::function<void()> skip;
  size_t bytes = 0;  // what the job holds, for the bound on the queue
  uint64_t lane = 0;  // jobs of one lane run in order, one at a time
  bool always = false;  // runs after a failure or a stop too
  // No job handed over after it begins, on any lane, before it has run.
  bool ahead = false;
};

class WriteBehind {
 public:
  // Runs the jobs on up to `threads` threads, made as jobs of more lanes
  // come; none: every job runs in the caller.
  explicit WriteBehind(size_t max_queued_bytes, unsigned threads = default_threads());
  ~WriteBehind() { stop(); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // A few, fewer on a machine with few cores.
  static unsigned default_threads();
  // Makes no more than `threads` threads from now on.
  void limit_threads(unsigned threads);

  // Hands the job over, waiting first while the queue holds more than its
  // bound. Returns its number.
  uint64_t submit(WriteJob job);
  // Whether the queue still takes jobs to its threads (it has not been
  // stopped).
  bool accepting() const;
  // The number of the last job handed over (0: none yet).
  uint64_t submitted() const;
  // Waits until every job up to `number` has run or been skipped. Returns
  // false when a job has failed or been skipped.
  bool wait_for(uint64_t number);
  // Whether every job up to `number` has run or been skipped, without
  // waiting.
  bool done(uint64_t number) const;
  // The file named by the failed job handed over first (empty while none
  // has failed).
  std::string failed_path() const;
  // Until release(), no job handed over from now on begins and submit()
  // does not wait for room. Once released, `first` runs on a thread of the
  // queue after every job handed over before, and before any of those
  // handed over since begins on any lane (the jobs before go on meanwhile):
  // what they depend on is done there, off the caller's thread. A wait for
  // one of them, and a stop, release them. False where jobs run in the
  // caller, or while held already: nothing is held then. A hold released
  // at once only puts `first` before the next jobs.
  bool hold(std::function<void()> first);
  void release();
  // Whether a hold is still on: not released, neither by release() nor by
  // a wait for one of its jobs. Jobs handed over once it is off may begin
  // at once, after its `first`.
  bool holding() const;
  // Skips every job not yet begun (but runs those marked `always`), waits
  // for them, ends the threads. Later jobs run in the caller, or are
  // skipped, the same way.
  void stop();

 private:
  struct Queued {
    uint64_t number;
    WriteJob job;
  };
  struct Lane {
    std::deque<Queued> jobs;  // not begun, in order
    bool busy = false;        // one of its jobs is running
  };

  void work();
  // Makes one more thread; under the lock.
  void start_worker();
  // The highest number that may begin now; under the lock.
  uint64_t may_begin_through() const;
  // Whether `first` is due to run now; under the lock.
  bool first_due() const;
  // Whether `first` or a job may begin now; under the lock.
  bool startable() const;
  // How many jobs (a `first` counting as one) may begin now, counted up to
  // `most`; under the lock.
  size_t startable_jobs(size_t most) const;
  // Wakes a thread that waits for work when at least `jobs` may begin.
  void wake_for(size_t jobs);
  // Waits on ended_ until `done`; under the lock.
  template <class Done>
  void await(std::unique_lock<std::mutex>& lock, Done done) {
    ++waiters_;
    wake_for(1);
    ended_.wait(lock, done);
    --waiters_;
  }
  // Job `number` has ended; under the lock.
  void note_ended(uint64_t number);
  // Lane `lane` may run its next job, `number`; under the lock.
  void make_ready(uint64_t number, uint64_t lane);
  // Runs `first`, unlocking meanwhile.
  void run_first(std::unique_lock<std::mutex>& lock);
  // Runs the next job of `lane`, or its skip part, unlocking meanwhile.
  void run_next(std::unique_lock<std::mutex>& lock, uint64_t lane);
  // Runs the job, or its skip part; false when it failed or was skipped.
  // Called under no lock.
  bool run_or_skip(WriteJob& job, uint64_t number, bool skip);

  const size_t max_queued_bytes_;
  unsigned most_threads_;
  mutable std::mutex mutex_;
  std::condition_variable work_;      // something may begin, or a stop
  std::condition_variable ended_;     // a job ended
  std::unordered_map<uint64_t, Lane> lanes_;
  size_t active_lanes_ = 0;  // lanes with jobs queued or running
  // The lanes that are not busy and have jobs queued, by the number of
  // their next job (few: a sorted vector).
  std::vector<std::pair<uint64_t, uint64_t>> ready_;
  uint64_t finished_ = 0;  // every job up to it has ended
  std::deque<bool> ended_after_;  // of each job after finished_, whether it has
  std::deque<uint64_t> ahead_;    // jobs marked `ahead`, from the first not ended
  size_t queued_ = 0;              // jobs handed over and not begun
  size_t queued_bytes_ = 0;        // of the jobs not ended
  uint64_t submitted_ = 0;
  bool failed_ = false;  // a job failed, or was skipped
  std::atomic<bool> stopping_{false};  // set under the lock; read without it by accepting()
  bool held_ = false;
  uint64_t held_after_ = 0;  // the last job that a hold lets begin
  // The `first` of a hold, to run before any job after `first_after_`.
  std::function<void()> first_;
  bool first_pending_ = false;
  uint64_t first_after_ = 0;
  bool first_running_ = false;
  uint64_t running_first_after_ = 0;
  unsigned idle_ = 0;     // threads waiting for work
  unsigned running_ = 0;  // jobs under way
  unsigned waiters_ = 0;  // callers waiting for jobs to end
  std::string failed_path_;
  uint64_t failed_number_ = 0;  // of the job that named it
  std::vector<std::thread> workers_;
};

}  // namespace platform

// The write-behind queue: jobs in order within a lane and at once across
// lanes, what a failure and a stop skip, what waiting reports, and what a
// hold and a job marked ahead keep back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/write_behind.h"

namespace {

using platform::WriteBehind;
using platform::WriteJob;

// Records what ran and what was skipped, in order.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
};

WriteJob job(Journal& journal, const std::string& name, bool succeeds = true, bool always = false) {
  WriteJob j;
  j.always = always;
  j.bytes = 1;
  j.run = [&journal, name, succeeds](std::string& failed_path) {
    journal.add("ran " + name);
    if (!succeeds) failed_path = name;
    return succeeds;
  };
  j.skip = [&journal, name] { journal.add("skipped " + name); };
  return j;
}

// A first job that holds the thread until `release` is set, so that the
// jobs after it are queued when the test acts. `started`, when given, is set
// once the worker has taken the job: a stop before that could skip it.
WriteJob holding_job(Journal& journal, std::shared_future<void> release,
                     std::shared_ptr<std::promise<void>> started = nullptr) {
  WriteJob j;
  j.run = [&journal, release, started](std::string&) {
    if (started) started->set_value();
    release.wait();
    journal.add("ran hold");
    return true;
  };
  return j;
}

TEST(WriteBehind, JobsRunInTheOrderHandedOver) {
  Journal journal;
  WriteBehind behind(1 << 20);
  std::vector<std::string> expected;
  for (int i = 1; i <= 50; ++i) {
    const uint64_t number = behind.submit(job(journal, std::to_string(i)));
    EXPECT_EQ(number, static_cast<uint64_t>(i));
    expected.push_back("ran " + std::to_string(i));
  }
  EXPECT_TRUE(behind.wait_for(behind.submitted()));
  EXPECT_EQ(journal.events, expected);
  EXPECT_EQ(behind.failed_path(), "");
}

TEST(WriteBehind, AfterAFailureOnlyJobsMarkedAlwaysRun) {
  Journal journal;
  WriteBehind behind(1 << 20);
  std::promise<void> release;
  behind.submit(holding_job(journal, release.get_future().share()));
  behind.submit(job(journal, "base", false));
  behind.submit(job(journal, "later base"));
  behind.submit(job(journal, "packet", true, true));
  behind.submit(job(journal, "second failure", false, true));
  release.set_value();
  EXPECT_FALSE(behind.wait_for(behind.submitted()));
  const std::vector<std::string> expected = {"ran hold", "ran base", "skipped later base",
                                             "ran packet", "ran second failure"};
  EXPECT_EQ(journal.events, expected);
  EXPECT_EQ(behind.failed_path(), "base") << "the first failure is the one named";
  EXPECT_TRUE(behind.accepting()) << "a failure does not stop the thread";
}

TEST(WriteBehind, AStopSkipsWhatIsQueuedButNotJobsMarkedAlways) {
  Journal journal;
  WriteBehind behind(1 << 20);
  std::promise<void> release;
  auto started = std::make_shared<std::promise<void>>();
  std::future<void> taken = started->get_future();
  behind.submit(holding_job(journal, release.get_future().share(), started));
  taken.wait();
  const uint64_t base = behind.submit(job(journal, "base"));
  behind.submit(job(journal, "packet", true, true));
  std::thread stopper([&] { behind.stop(); });
  while (behind.accepting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release.set_value();
  stopper.join();
  EXPECT_FALSE(behind.wait_for(base));
  // After the stop a job runs in the caller, or is skipped, the same way.
  behind.submit(job(journal, "late base"));
  behind.submit(job(journal, "late packet", true, true));
  const std::vector<std::string> expected = {"ran hold", "skipped base", "ran packet",
                                             "skipped late base", "ran late packet"};
  EXPECT_EQ(journal.events, expected);
  EXPECT_EQ(behind.failed_path(), "");
}

TEST(WriteBehind, TheBoundMakesTheCallerWaitButNeverLosesAJob) {
  Journal journal;
  WriteBehind behind(4);  // room for a few one-byte jobs
  std::atomic<int> ran{0};
  for (int i = 0; i < 1000; ++i) {
    WriteJob j;
    j.bytes = 1;
    j.run = [&ran](std::string&) {
      ++ran;
      return true;
    };
    behind.submit(std::move(j));
  }
  EXPECT_TRUE(behind.wait_for(behind.submitted()));
  EXPECT_EQ(ran.load(), 1000);
}

}  // namespace

namespace {

std::vector<std::string> events_of(Journal& journal) {
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.events;
}

TEST(WriteBehind, JobsHandedOverInAHoldBeginAfterItsReleaseAndItsFirstStep) {
  Journal journal;
  WriteBehind behind(1 << 20);
  behind.submit(job(journal, "a"));
  ASSERT_TRUE(behind.hold([&journal] { journal.add("first"); }));
  EXPECT_FALSE(behind.hold([] {})) << "one hold at a time";
  behind.submit(job(journal, "b"));
  EXPECT_TRUE(behind.wait_for(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(events_of(journal), std::vector<std::string>{"ran a"});
  behind.release();
  EXPECT_TRUE(behind.wait_for(2));
  // A second hold whose first step runs while the next jobs wait.
  ASSERT_TRUE(behind.hold([&journal] { journal.add("second"); }));
  behind.submit(job(journal, "c"));
  EXPECT_TRUE(behind.wait_for(3));  // a wait for a held job releases it
  EXPECT_EQ(events_of(journal),
            (std::vector<std::string>{"ran a", "first", "ran b", "second", "ran c"}));
}

// The worker reaches the jobs of a released hold only while a second hold
// is on: the first step runs for them, and again for the second hold's.
TEST(WriteBehind, AFirstStepRunsAgainForAHoldThatCameBeforeItRan) {
  Journal journal;
  WriteBehind behind(1 << 20);
  std::promise<void> go;
  behind.submit(holding_job(journal, go.get_future().share()));
  ASSERT_TRUE(behind.hold([&journal] { journal.add("first"); }));
  behind.submit(job(journal, "b"));
  behind.release();
  ASSERT_TRUE(behind.hold([&journal] { journal.add("first again"); }));
  behind.submit(job(journal, "c"));
  go.set_value();
  EXPECT_TRUE(behind.wait_for(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(events_of(journal), (std::vector<std::string>{"ran hold", "first again", "ran b"}));
  behind.release();
  EXPECT_TRUE(behind.wait_for(3));
  EXPECT_EQ(events_of(journal), (std::vector<std::string>{"ran hold", "first again", "ran b",
                                                          "first again", "ran c"}));
}

}  // namespace

namespace {

// A job that waits for `open` before it ends, and says when it has begun.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::shared_ptr<std::promise<void>> began = std::make_shared<std::promise<void>>();
  std::future<void> has_begun = began->get_future();

  WriteJob job(Journal& journal, const std::string& name, uint64_t lane, bool succeeds = true) {
    WriteJob j;
    j.lane = lane;
    j.run = [&journal, name, succeeds, opened = opened, began = began](std::string& failed_path) {
      began->set_value();
      opened.wait();
      journal.add("ran " + name);
      if (!succeeds) failed_path = name;
      return succeeds;
    };
    j.skip = [&journal, name] { journal.add("skipped " + name); };
    return j;
  }
};

// Long enough never to pass on a loaded machine where the event comes.
constexpr std::chrono::seconds kPatience{30};

bool comes(std::future<void>& event) {
  return event.wait_for(kPatience) == std::future_status::ready;
}

WriteJob in_lane(WriteJob j, uint64_t lane, bool ahead = false) {
  j.lane = lane;
  j.ahead = ahead;
  return j;
}

TEST(WriteBehind, AJobOfAnotherLaneRunsWhileOneIsUnderWay) {
  Journal journal;
  WriteBehind behind(1 << 20, 2);
  Gate gate;
  behind.submit(gate.job(journal, "slow", 1));
  ASSERT_TRUE(comes(gate.has_begun));
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> other = ran->get_future();
  WriteJob j;
  j.lane = 2;
  j.run = [ran](std::string&) {
    ran->set_value();
    return true;
  };
  behind.submit(std::move(j));
  EXPECT_TRUE(comes(other)) << "a second thread takes the second lane";
  EXPECT_FALSE(behind.done(2)) << "job 1 has not ended: nor have all up to 2";
  EXPECT_FALSE(behind.done(1));
  gate.open.set_value();
  EXPECT_TRUE(behind.wait_for(2));
  EXPECT_TRUE(behind.done(2));
}

// Many jobs over a few lanes and threads, with jobs marked ahead and holds
// among them: each job checks on beginning what must have ended, and the
// caller what each wait promises.
TEST(WriteBehind, LanesKeepTheirOrderAndWhatIsAheadKeepsBackWhatFollows) {
  constexpr uint64_t kJobs = 3000;
  constexpr uint64_t kLanes = 5;
  WriteBehind behind(64, 4);
  std::vector<std::atomic<bool>> ended(kJobs + 1);
  std::vector<std::atomic<bool>> lane_busy(kLanes);
  std::vector<std::atomic<uint64_t>> lane_last(kLanes);
  std::atomic<uint64_t> highest_begun{0};
  std::atomic<int> running{0};
  std::atomic<uint64_t> first_ended_for{0};  // the latest hold whose `first` has run
  std::atomic<int> faults{0};
  auto fault = [&faults](bool happened) {
    if (happened) ++faults;
  };
  uint64_t last_ahead = 0, holds = 0;
  for (uint64_t n = 1; n <= kJobs; ++n) {
    if (n % 97 == 0) {
      ++holds;
      ASSERT_TRUE(behind.hold([&, hold = holds] {
        fault(running.load() != 0);  // all before have ended, none after has begun
        first_ended_for.store(hold);
      }));
    }
    const uint64_t lane = (n * 7 + n / 13) % kLanes;
    const bool ahead = n % 31 == 0;
    WriteJob j;
    j.lane = lane;
    j.ahead = ahead;
    j.bytes = 8;
    j.run = [&, n, lane, ahead, ahead_before = last_ahead, hold = holds](std::string&) {
      ++running;
      fault(lane_busy[lane].exchange(true));
      fault(lane_last[lane].exchange(n) >= n);
      if (ahead_before != 0) fault(!ended[ahead_before].load());
      fault(first_ended_for.load() < hold);
      uint64_t seen = highest_begun.load();
      while (seen < n && !highest_begun.compare_exchange_weak(seen, n)) {
      }
      std::this_thread::yield();
      if (ahead) fault(highest_begun.load() > n);
      lane_busy[lane].store(false);
      ended[n].store(true);
      --running;
      return true;
    };
    if (ahead) last_ahead = n;
    EXPECT_EQ(behind.submit(std::move(j)), n);
    if (n % 97 == 5) behind.release();
    if (n % 50 == 0) {
      const uint64_t upto = n - 25;
      EXPECT_TRUE(behind.wait_for(upto));
      for (uint64_t k = 1; k <= upto; ++k) ASSERT_TRUE(ended[k].load()) << k << " of " << upto;
    }
  }
  behind.release();
  EXPECT_TRUE(behind.wait_for(kJobs));
  for (uint64_t k = 1; k <= kJobs; ++k) EXPECT_TRUE(ended[k].load()) << k;
  EXPECT_EQ(faults.load(), 0);
}

// Jobs after a hold's point wait for its `first` on every lane; `first`
// waits for the jobs before the point, which go on meanwhile, and a job
// marked ahead keeps back what follows it on any lane but waits for no
// earlier job of another lane.
TEST(WriteBehind, AHoldAndAnAheadJobKeepBackLaterJobsOfEveryLane) {
  Journal journal;
  WriteBehind behind(1 << 20, 3);
  Gate slow;
  behind.submit(slow.job(journal, "slow", 1));
  ASSERT_TRUE(comes(slow.has_begun));
  ASSERT_TRUE(behind.hold([&journal] { journal.add("first"); }));
  behind.submit(in_lane(job(journal, "held 2"), 2));
  behind.submit(in_lane(job(journal, "held 1"), 1));
  behind.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(events_of(journal), std::vector<std::string>{}) << "first waits for slow";
  slow.open.set_value();
  EXPECT_TRUE(behind.wait_for(3));
  std::vector<std::string> events = events_of(journal);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"ran slow", "first"}));

  Gate other;
  behind.submit(other.job(journal, "other", 3));
  ASSERT_TRUE(comes(other.has_begun));
  Gate marks;
  const uint64_t marked = behind.submit(in_lane(marks.job(journal, "marks", 4), 4, true));
  // A caller that waits brings in the threads that wait for work.
  std::thread waiter([&] { behind.wait_for(marked); });
  EXPECT_TRUE(comes(marks.has_begun)) << "no wait for the other lane's job before it";
  behind.submit(in_lane(job(journal, "after marks"), 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(events_of(journal).size(), 4u) << "nothing after the marks has begun";
  marks.open.set_value();
  other.open.set_value();
  waiter.join();
  EXPECT_TRUE(behind.wait_for(6));
  events = events_of(journal);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_LT(std::find(events.begin(), events.end(), "ran marks"),
            std::find(events.begin(), events.end(), "ran after marks"));
}

// Both threads busy when a job fails: what is queued behind is skipped
// (unless always), and the job of another lane that began before the
// failure runs to its end.
TEST(WriteBehind, AFailureSkipsWhatHasNotBegunOnAnyLane) {
  Journal journal;
  WriteBehind behind(1 << 20, 2);
  Gate failing, running;
  const uint64_t failed = behind.submit(failing.job(journal, "fails", 1, false));
  ASSERT_TRUE(comes(failing.has_begun));
  behind.submit(running.job(journal, "under way", 2));
  ASSERT_TRUE(comes(running.has_begun));
  behind.submit(in_lane(job(journal, "queued"), 3));
  behind.submit(in_lane(job(journal, "queued always", true, true), 3));
  behind.submit(in_lane(job(journal, "queued behind"), 2));
  failing.open.set_value();
  EXPECT_FALSE(behind.wait_for(failed));
  running.open.set_value();
  EXPECT_FALSE(behind.wait_for(behind.submitted()));
  std::vector<std::string> events = events_of(journal);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"ran fails", "ran queued always", "ran under way",
                                              "skipped queued", "skipped queued behind"}));
  EXPECT_EQ(behind.failed_path(), "fails");
}

// The message names the failure a single thread would have met first.
TEST(WriteBehind, TheFailureNamedIsOfTheJobHandedOverFirst) {
  Journal journal;
  WriteBehind behind(1 << 20, 2);
  Gate first;
  behind.submit(first.job(journal, "first", 1, false));
  ASSERT_TRUE(comes(first.has_begun));
  const uint64_t second = behind.submit(in_lane(job(journal, "second", false), 2));
  while (events_of(journal).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(behind.done(second));
  first.open.set_value();
  EXPECT_FALSE(behind.wait_for(second));
  EXPECT_EQ(behind.failed_path(), "first");
}

TEST(WriteBehind, AStopWaitsForEveryLaneAndSkipsWhatHasNotBegun) {
  Journal journal;
  WriteBehind behind(1 << 20, 2);
  Gate one, two;
  behind.submit(one.job(journal, "one", 1));
  ASSERT_TRUE(comes(one.has_begun));
  behind.submit(two.job(journal, "two", 2));
  ASSERT_TRUE(comes(two.has_begun));
  behind.submit(in_lane(job(journal, "after one"), 1));
  behind.submit(in_lane(job(journal, "packet after two", true, true), 2));
  behind.submit(in_lane(job(journal, "third lane"), 3));
  std::thread stopper([&] { behind.stop(); });
  while (behind.accepting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  one.open.set_value();
  two.open.set_value();
  stopper.join();
  std::vector<std::string> events = events_of(journal);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"ran one", "ran packet after two", "ran two",
                                              "skipped after one", "skipped third lane"}));
  EXPECT_TRUE(behind.done(5));
  EXPECT_FALSE(behind.hold([] {}));
}

TEST(WriteBehind, WithoutThreadsEachJobRunsInTheCaller) {
  Journal journal;
  WriteBehind behind(1, 0);
  EXPECT_FALSE(behind.hold([] {}));
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  WriteJob j;
  j.lane = 7;
  j.bytes = 100;  // past the bound: nothing waits for room here
  j.run = [&ran_on](std::string&) {
    ran_on = std::this_thread::get_id();
    return true;
  };
  EXPECT_EQ(behind.submit(std::move(j)), 1u);
  EXPECT_EQ(ran_on, caller);
  EXPECT_TRUE(behind.done(1));
  behind.submit(job(journal, "fails", false));
  behind.submit(job(journal, "skipped"));
  EXPECT_FALSE(behind.wait_for(3));
  EXPECT_EQ(events_of(journal), (std::vector<std::string>{"ran fails", "skipped skipped"}));
}

}  // namespace

// The write-behind queue: jobs in order, what a failure and a stop skip,
// and what waiting reports.
#include <gtest/gtest.h>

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

// The journal's marks and the write-backs they cover: a write-back never
// begins before its mark is in the journal file, also when a sync point
// has more write-backs than may wait open and a wait for room lets the
// held ones begin before the batch has ended; nor does a write of the next
// window before the marks the sync point made ahead for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "gateway/run/commit.h"
#include "gateway/run/run.h"
#include "platform/journal.h"
#include "tests/support/scratch.h"

namespace {

using testing_support::Scratch;

platform::WriteJob job_that(std::function<void()> body) {
  platform::WriteJob job;
  job.lane = 1;
  job.run = [body](std::string&) {
    body();
    return true;
  };
  return job;
}

glomby::OutputMark mark_of(const std::string& path) {
  glomby::OutputMark mark;
  mark.kind = glomby::OutputKind::squish_base;
  mark.path = path;
  return mark;
}

TEST(JournalMarks, WritesAfterAWaitInASyncPointFindTheirMarksWritten) {
  Scratch scratch;
  const int fd = open(scratch.path("journal").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  glomby::Run run;
  run.commit.fd = fd;
  run.commit.writer = std::make_unique<platform::JournalWriter>(fd);
  platform::JournalWriter& writer = *run.commit.writer;
  // A packet open across windows: each sync point marks it ahead for the
  // next window, before the next window's writes to it.
  auto packet = std::make_shared<glomby::OutputMark>(mark_of("packet"));
  packet->kind = glomby::OutputKind::packet;
  glomby::journal_watch(run, packet);

  for (const bool first_of_its_output : {true, false}) {
    SCOPED_TRACE(first_of_its_output ? "first mark of the output" : "a later mark");
    run.commit.marked.clear();
    if (!first_of_its_output) run.commit.marked.insert("b");
    run.commit.early_syncs = first_of_its_output ? 0 : 4;

    glomby::journal_batch_begin(run);
    ASSERT_TRUE(run.commit.batch);  // a write-behind with threads holds
    glomby::journal_write_back(run, mark_of("a"));
    const uint64_t a = run.behind.submit(job_that([] {}));
    // The wait for room: the held write-back of "a" begins, after the
    // batch's sync.
    ASSERT_TRUE(run.behind.wait_for(a));
    EXPECT_FALSE(writer.has_gathered());

    glomby::journal_write_back(run, mark_of("b"));
    std::atomic<bool> mark_was_written{false};
    const uint64_t b =
        run.behind.submit(job_that([&] { mark_was_written = !writer.has_gathered(); }));
    ASSERT_TRUE(run.behind.wait_for(b));
    EXPECT_TRUE(mark_was_written);
    glomby::journal_batch_end(run);

    std::atomic<bool> ahead_mark_was_written{false};
    const uint64_t next =
        run.behind.submit(job_that([&] { ahead_mark_was_written = !writer.has_gathered(); }));
    ASSERT_TRUE(run.behind.wait_for(next));
    EXPECT_TRUE(ahead_mark_was_written) << "the packet's mark for the next window";
  }
}

}  // namespace

// A journal whose lock we can take belongs to a run that has ended; one we
// cannot take, to a run going on beside us, and is left alone. A dead run's
// journal goes only once this run's own journal holds what it carries on
// (the bags to be read on) and every rollback is on disk, so that a crash
// in the middle of all this leaves everything to be done again: a rollback
// done twice finds the second time that nothing is left to undo.
#include "gateway/run/recovery.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gateway/run/commit.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
#include "platform/journal.h"
#include "platform/open_file.h"

namespace glomby {

namespace {

const char kJournalPrefix[] = "glomby-";
const char kJournalSuffix[] = ".journal";

RollbackResult roll_back(Run& run, const OutputMark& mark) {
  run.retry_count = 0;
  for (;;) {
    const RollBack undo =
        mark.kind == OutputKind::squish_base ? run.rollbacks.squish_base : run.rollbacks.packet;
    RollbackResult result = undo ? undo(mark) : RollbackResult{};  // none: it fails
    if (result.outcome != RollbackOutcome::busy) return result;
    if (++run.retry_count >= run.config.settings.shareretries) return result;
    platform::wait_one_second();
  }
}

void report(Run& run, const OutputMark& mark, const RollbackResult& result) {
  const char* path = mark.path.c_str();
  switch (result.outcome) {
    case RollbackOutcome::rolled_back:
      log_line(run, "Rolled back %s", path);
      break;
    case RollbackOutcome::as_before:
      break;
    case RollbackOutcome::changed_by_other:
      log_line(run, "Kept %s, changed by another program", path);
      break;
    case RollbackOutcome::gone:
      log_line(run, "Not restored %s, taken away", path);
      break;
    case RollbackOutcome::busy:
      stop_run(run, "Can't roll back " + mark.path);
    case RollbackOutcome::failed:
      stop_run(run, "Can't write " + mark.path);
  }
}

// Deletes a bag that a commit found delivered whole, if it is still that
// bag, under its lock as the sync point deletes.
void delete_done_bag(const BagMark& bag) {
  platform::OpenCause cause;
  const int fd = platform::open_exclusive(bag.path.c_str(), {.read = true}, &cause);
  if (fd < 0) return;
  platform::FileIdentity id;
  if (platform::identify(fd, &id) &&
      id.same_file({bag.device, bag.inode, bag.born, 0}))
    unlink(bag.path.c_str());
  close(fd);
}

// Notes a bag to read on; of two notes of one bag the one further on holds.
void carry(std::vector<BagMark>& carried, const BagMark& bag) {
  for (BagMark& known : carried) {
    if (known.path != bag.path || known.device != bag.device || known.inode != bag.inode ||
        known.born != bag.born)
      continue;
    if (bag.offset > known.offset || (bag.offset == known.offset && bag.parts > known.parts))
      known = bag;
    return;
  }
  carried.push_back(bag);
}

struct DeadJournal {
  std::string path;
  int fd;
};

// The bags the crashed run read since its last commit, in order: those it
// had in hand at the commit, then those it opened.
struct WindowRecords {
  std::vector<BagMark> bags;
  std::vector<OutputMark> marks;
  std::vector<size_t> bags_before;  // of each mark: how many bags were read by then
};

WindowRecords window_records(const platform::JournalContents& contents, const CommitNote& note) {
  WindowRecords w;
  w.bags = note.in_hand;
  for (const platform::JournalRecord& record : contents.uncommitted) {
    BagMark bag;
    OutputMark mark;
    if (decode_bag_opened(record.payload, &bag)) {
      w.bags.push_back(std::move(bag));
    } else if (decode_mark(record.payload, &mark)) {
      w.marks.push_back(std::move(mark));
      w.bags_before.push_back(w.bags.size());
    }
  }
  return w;
}

// For an output kept with all of its uncommitted deliveries: the bags that
// fed it until its last write-back, the last of them up to where that
// write-back stood.
SkipMark skip_for(const WindowRecords& w, const OutputMark& merged) {
  SkipMark skip;
  skip.outputs.push_back(merged.path);
  size_t last = 0;
  for (size_t i = 0; i < w.marks.size(); ++i)
    if (w.marks[i].kind == merged.kind && w.marks[i].path == merged.path) last = i;
  for (size_t i = 0; i < w.bags_before[last]; ++i) skip.bags.push_back(w.bags[i]);
  const BagMark& stop = merged.bag;
  if (skip.bags.empty() || skip.bags.back().device != stop.device ||
      skip.bags.back().inode != stop.inode || skip.bags.back().born != stop.born)
    skip.bags.push_back(stop);
  else
    skip.bags.back() = stop;
  skip.through_part = merged.in_part;
  return skip;
}

void recover(Run& run, const DeadJournal& journal) {
  platform::JournalContents contents;
  if (!platform::read_journal(journal.fd, &contents)) stop_run(run, "Can't read " + journal.path);
  CommitNote note;
  if (!contents.commit.empty() && !decode_commit(contents.commit, &note)) note = CommitNote{};
  const WindowRecords window = window_records(contents, note);
  for (const OutputMark& mark : merge_marks(window.marks)) {
    const RollbackResult result = roll_back(run, mark);
    report(run, mark, result);
    // Its deliveries stay: the bags read again do not bring them once more.
    if (result.ours_whole && mark.kind == OutputKind::squish_base && !mark.bag.path.empty())
      run.commit.skips.push_back(skip_for(window, mark));
  }
  for (const BagMark& bag : note.done) delete_done_bag(bag);
  for (const BagMark& bag : note.in_hand) carry(run.commit.carried, bag);
  for (const SkipMark& skip : note.skips) run.commit.skips.push_back(skip);
}

void open_own_journal(Run& run, const std::string& inbound) {
  CommitState& commit = run.commit;
  const std::string path = inbound + "/" + kJournalPrefix + std::to_string(getpid()) + "-" +
                           std::to_string(platform::clock_now()) + kJournalSuffix;
  platform::OpenCause cause;
  const int fd = platform::open_exclusive(
      path.c_str(), {.read = true, .write = true, .create = true, .truncate = true}, &cause);
  // Without a journal the run delivers at least once, as it would without
  // one; a missing inbound is for the search of bags to report.
  if (fd < 0) {
    if (cause != platform::OpenCause::file_not_found)
      log_line(run, "Can't create %s: articles a crash interrupts may come twice", path.c_str());
    return;
  }
  commit.path = path;
  commit.fd = fd;
  commit.writer = std::make_unique<platform::JournalWriter>(fd);
  // The journal's name must outlive a crash before any write-back relies
  // on it; so must the bags it carries on.
  if (!commit_window(commit, 0, CommitNote{{}, commit.carried, commit.skips}) ||
      !platform::sync_directory(inbound))
    commit.failed = true;
  check_journal(run);
}

}  // namespace

void start_journal(Run& run) {
#ifdef GLOMBY_BENCH_WITHOUT_JOURNAL
  // The bench's measure of the journal: the run as it goes without one.
  return;
#endif
  if (!run.config.settings.inbound) return;
  const std::string& inbound = *run.config.settings.inbound;
  std::vector<DeadJournal> dead;
  for (const std::string& name : platform::find_named(inbound, kJournalPrefix, kJournalSuffix)) {
    const std::string path = inbound + "/" + name;
    platform::OpenCause cause;
    const int fd = platform::open_exclusive(path.c_str(), {.read = true, .write = true}, &cause);
    if (fd >= 0) dead.push_back({path, fd});
  }
  for (const DeadJournal& journal : dead) recover(run, journal);
  open_own_journal(run, inbound);
  // Without a journal of our own to carry their notes on, they stay.
  const bool carried_on = run.commit.writer && !run.commit.given_up;
  for (const DeadJournal& journal : dead) {
    if (carried_on) unlink(journal.path.c_str());
    close(journal.fd);
  }
  if (!dead.empty()) platform::sync_directory(inbound);
}

}  // namespace glomby

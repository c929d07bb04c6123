// Each output's first mark in a window is on disk before its write-back
// begins, so that what the output was is known whatever becomes of the
// run. A sync of the journal is dear (on ext4 it commits the filesystem's
// journal, and with it the data written so far), so there is about one per
// sync point, where the write-backs are made: the write-behind holds them
// while their marks, and marks of the open packets for the next window,
// are gathered; then it syncs the journal once, ahead of them, on its own
// thread while the run reads on. A
// write-back between sync points (a base written early, a packet whose
// buffer is full) that is the first of its output in the window has the
// write-behind sync the journal before it, up to kEarlySyncsPerWindow
// times in a window.
//
// Any other mark is written just ahead of its write-back on the
// write-behind (many marks at a time), and reaches the disk with the next
// sync of the journal. That is safe from
// every end of the process (SIGKILL, a fatal stop): the kernel has the
// mark before the write-back's bytes. After a power loss in that window the
// journal may know less than the disk holds; an output longer than its
// marks say is kept rather than cut back (no other program's work is ever
// undone), and what it got in that window may come twice.
//
// The write-behind has lanes: the marks, the bases and the packets' buffers
// each have their own, so when a write-back fails, a write-back of another
// lane handed over after it may be under way already and end as if it had
// come before it. That is as safe as any write-back that ended before the
// failure: its mark is written ahead of it (above), the sync point waits
// for the write-backs of the window and finds the failure, so the run stops
// without committing the window or deleting its bags, and the next run
// rolls back what no commit covers. (Bases among themselves, and packets
// among themselves, stay in order, so that without a journal to roll back
// nothing after a failed write-back of their kind begins.)
#include "gateway/run/commit.h"

#include <algorithm>

#include <unistd.h>


#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "platform/file_identity.h"

namespace glomby {

namespace {

// What the write-behind runs ahead of write-backs whose marks must be on
// disk first.
std::function<void()> sync_journal(CommitState& commit) {
  return [&commit] {
    if (!commit.writer->sync()) commit.failed = true;
  };
}

// The marks gathered so far reach the disk before the next job of the
// write-behind begins: synced on the write-behind ahead of it, or here
// where it runs no thread.
void sync_ahead(Run& run) {
  CommitState& commit = run.commit;
  if (run.behind.hold(sync_journal(commit))) {
    run.behind.release();
  } else if (!commit.writer->sync()) {
    commit.failed = true;
  }
}


// Syncs of the journal for write-backs between two sync points: a few cover
// the common case, a bound keeps a run whose bases come and go from paying
// one per base.
constexpr unsigned kEarlySyncsPerWindow = 4;

// The bag in hand, up to `offset` and `parts`.
BagMark in_hand_mark(const Run& run, uint64_t offset, uint32_t parts) {
  const BagPosition& at = run.bag_position;
  BagMark bag;
  bag.path = run.bag_path;
  bag.device = at.device;
  bag.inode = at.inode;
  bag.born = at.born;
  bag.offset = offset;
  bag.parts = parts;
  return bag;
}

BagMark bag_mark(const std::string& path, int fd, uint64_t offset) {
  BagMark mark;
  mark.path = path;
  mark.offset = offset;
  platform::FileIdentity id;
  if (fd >= 0 && platform::identify(fd, &id)) {
    mark.device = id.device;
    mark.inode = id.inode;
    mark.born = id.born;
  }
  return mark;
}

}  // namespace

CommitState::~CommitState() {
  if (fd >= 0) close(fd);
}

void check_journal(Run& run) {
  CommitState& commit = run.commit;
  if (commit.given_up || !commit.failed.load()) return;
  commit.given_up = true;
  if (!run.ending)
    log_line(run, "Can't write %s: articles a crash interrupts may come twice",
             commit.path.c_str());
  // Marks already written would undo only part of what follows them.
  unlink(commit.path.c_str());
}

void journal_write_back(Run& run, OutputMark mark) {
  CommitState& commit = run.commit;
  // A journal that failed is given up (and logged) at the next sync point.
  if (!commit.writer || commit.given_up || commit.failed.load()) return;
  const BagPosition& at = run.bag_position;
  mark.bag = in_hand_mark(run, at.article, at.parts);
  mark.in_part = at.dispatching;
  const std::vector<uint8_t> bytes = encode_mark(mark);
  commit.writer->add(commit.window, bytes.data(), bytes.size());
  const bool first = commit.marked.insert(mark.path).second;
  // Synced with the batch, ahead of every write-back of it. But a wait for
  // room among the write-backs of a sync point (more bases than may wait
  // open) lets the held ones begin; once the batch's sync has run, a
  // write-back handed over after that needs its mark written ahead of it
  // as one between sync points does.
  if (commit.batch && run.behind.holding()) return;
  if (first && commit.early_syncs < kEarlySyncsPerWindow) {
    ++commit.early_syncs;
    sync_ahead(run);  // before the write-back handed over next
    return;
  }
  // Written on the write-behind just ahead of the write-back; a job waiting
  // to write marks takes this one along.
  if (commit.write_queued.exchange(true)) return;
  platform::WriteJob job;
  job.lane = reinterpret_cast<uintptr_t>(&commit);
  job.always = true;  // the writes that run after a failure need their marks too
  // The write-backs whose marks it writes are handed over after it, to
  // lanes of their own.
  job.ahead = true;
  job.run = [&commit](std::string&) {
    commit.write_queued.store(false);
    if (!commit.writer->write_out()) commit.failed = true;
    return true;
  };
  job.skip = [&commit] { commit.write_queued.store(false); };
  run.behind.submit(std::move(job));
}

void journal_batch_begin(Run& run) {
  CommitState& commit = run.commit;
  if (!commit.writer || commit.given_up) return;
  commit.batch = run.behind.hold(sync_journal(commit));
}

void journal_batch_end(Run& run) {
  CommitState& commit = run.commit;
  if (!commit.batch) return;
  for (size_t i = commit.watched.size(); i-- > 0;) {
    std::shared_ptr<OutputMark> watched = commit.watched[i].lock();
    if (!watched) {
      commit.watched.erase(commit.watched.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    OutputMark ahead = *watched;
    ahead.data.before = ahead.data.after;
    const std::vector<uint8_t> bytes = encode_mark(ahead);
    commit.writer->add(commit.window + 1, bytes.data(), bytes.size());
    commit.marked_next.insert(ahead.path);
  }
  commit.batch = false;
  // The hold's `first` syncs them with the batch; a wait for room among the
  // batch's write-backs may have ended the hold and run it already, and the
  // next window's writes must not begin before these marks are on disk.
  if (run.behind.holding()) {
    run.behind.release();
  } else {
    sync_ahead(run);
  }
}

void journal_watch(Run& run, const std::shared_ptr<OutputMark>& mark) {
  if (run.commit.writer) run.commit.watched.push_back(mark);
}

namespace {

bool same_bag(const BagMark& bag, const BagPosition& at) {
  return bag.device == at.device && bag.inode == at.inode && bag.born == at.born;
}

}  // namespace

void journal_bag_opened(Run& run) {
  CommitState& commit = run.commit;
  if (!commit.writer || commit.given_up) return;
  const std::vector<uint8_t> bytes = encode_bag_opened(in_hand_mark(run, 0, 0));
  commit.writer->add(commit.window, bytes.data(), bytes.size());
}

bool delivery_skipped(const Run& run, const std::string& output) {
  const BagPosition& at = run.bag_position;
  for (const SkipMark& skip : run.commit.skips) {
    if (!at.in_hand ||
        std::find(skip.outputs.begin(), skip.outputs.end(), output) == skip.outputs.end())
      continue;
    for (size_t i = 0; i < skip.bags.size(); ++i) {
      const BagMark& bag = skip.bags[i];
      if (!same_bag(bag, at)) continue;
      if (i + 1 < skip.bags.size()) return true;
      if (at.article != bag.offset) return at.article < bag.offset;
      return at.parts < bag.parts || (skip.through_part && at.parts == bag.parts);
    }
  }
  return false;
}

void bag_finished(Run& run) {
  std::vector<SkipMark>& skips = run.commit.skips;
  for (size_t i = skips.size(); i-- > 0;)
    if (!skips[i].bags.empty() && same_bag(skips[i].bags.back(), run.bag_position))
      skips.erase(skips.begin() + static_cast<ptrdiff_t>(i));
}

uint64_t end_window(Run& run, const std::vector<PendingBag>& done, CommitNote* note) {
  CommitState& commit = run.commit;
  *note = CommitNote{};
  note->skips = commit.skips;
  for (const PendingBag& bag : done) note->done.push_back(bag_mark(bag.path, bag.stream->fd(), 0));
  note->in_hand = commit.carried;
  BagPosition& at = run.bag_position;
  if (!at.given_up.empty()) {
    // The bags read again from the given-up base's first message on bring
    // nothing more to the other outputs until where the stop came.
    SkipMark skip;
    for (const std::string& output : commit.marked)
      if (output != at.given_up) skip.outputs.push_back(output);
    // Read whole before the stop: passed over whole.
    for (const PendingBag& bag : run.sync.pending)
      skip.bags.push_back(bag_mark(bag.path, bag.stream->fd(), UINT64_MAX));
    if (at.in_hand) skip.bags.push_back(in_hand_mark(run, at.given_up_article, at.given_up_parts));
    if (!skip.bags.empty() && !skip.outputs.empty()) {
      commit.skips.push_back(skip);
      note->skips.push_back(std::move(skip));
    }
    at.given_up.clear();
  }
  if (at.in_hand) note->in_hand.push_back(in_hand_mark(run, at.article, at.parts));
  commit.marked.clear();
  commit.marked.swap(commit.marked_next);
  commit.early_syncs = 0;
  return commit.window++;
}

bool commit_window(CommitState& commit, uint64_t window, const CommitNote& note) {
  if (!commit.writer || commit.failed.load()) return true;
  const std::vector<uint8_t> bytes = encode_commit(note);
  if (commit.writer->commit(window, bytes.data(), bytes.size())) return true;
  commit.failed = true;
  return false;
}

void find_resume(Run& run, const std::string& path, int bag_fd) {
  BagPosition& at = run.bag_position;
  at.resume_at = 0;
  at.resume_parts = 0;
  std::vector<BagMark>& carried = run.commit.carried;
  const BagMark now = bag_mark(path, bag_fd, 0);
  for (size_t i = 0; i < carried.size(); ++i) {
    if (carried[i].path != path) continue;
    // A bag renamed over the name since is another bag.
    if (carried[i].device == now.device && carried[i].inode == now.inode &&
        carried[i].born == now.born) {
      at.resume_at = carried[i].offset;
      at.resume_parts = carried[i].parts;
    }
    // From now on the commits say how far this bag is delivered.
    carried.erase(carried.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

namespace {

bool still_there(const BagMark& bag) {
  platform::FileIdentity id;
  return platform::identify(bag.path, &id) && id.same_file({bag.device, bag.inode, bag.born, 0});
}

}  // namespace

void remove_journal(Run& run) {
  CommitState& commit = run.commit;
  std::erase_if(commit.carried, [](const BagMark& bag) { return !still_there(bag); });
  if (commit.path.empty() || !commit.carried.empty() || !commit.skips.empty()) return;
  unlink(commit.path.c_str());
  commit.writer.reset();
  close(commit.fd);
  commit.fd = -1;
  commit.path.clear();
}

}  // namespace glomby

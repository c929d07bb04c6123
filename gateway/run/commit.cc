// The journal is synced on the write-behind thread, as a job ahead of the
// write-back its marks describe: jobs run in order, so a write-back never
// begins before its mark is on disk, and the run does not wait for the
// disk here. Marks made while a sync job waits in the queue go with it, so
// a busy run syncs the journal far less often than it writes back.
#include "gateway/run/commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include "gateway/run/log.h"
#include "gateway/run/run.h"

namespace glomby {

namespace {

BagMark bag_mark(const std::string& path, int fd, uint64_t offset) {
  BagMark mark;
  mark.path = path;
  mark.offset = offset;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    mark.device = static_cast<uint64_t>(st.st_dev);
    mark.inode = static_cast<uint64_t>(st.st_ino);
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
  if (!commit.writer) return;
  check_journal(run);
  if (commit.given_up) return;
  mark.bag = run.bag_path;
  mark.bag_offset = run.bag_position.article;
  const std::vector<uint8_t> bytes = encode_mark(mark);
  commit.writer->add(commit.window, bytes.data(), bytes.size());
  if (!run.behind.accepting()) {
    // The write-behind has stopped: the write-back runs in the caller.
    if (!commit.writer->sync()) commit.failed = true;
    return;
  }
  if (commit.sync_queued.exchange(true)) return;  // that job takes this mark along
  platform::WriteJob job;
  // Runs after a failure too: the packet writes that run then need their marks.
  job.always = true;
  job.run = [&commit](std::string&) {
    commit.sync_queued.store(false);
    if (!commit.writer->sync()) commit.failed = true;
    return true;
  };
  job.skip = [&commit] { commit.sync_queued.store(false); };
  run.behind.submit(std::move(job));
}

uint64_t end_window(Run& run, const std::vector<PendingBag>& done, CommitNote* note) {
  CommitState& commit = run.commit;
  *note = CommitNote{};
  for (const PendingBag& bag : done) note->done.push_back(bag_mark(bag.path, bag.stream->fd(), 0));
  note->in_hand = commit.carried;
  const BagPosition& at = run.bag_position;
  if (at.in_hand) {
    BagMark bag;
    bag.path = run.bag_path;
    bag.device = at.device;
    bag.inode = at.inode;
    bag.offset = at.article;
    bag.parts = at.parts;
    note->in_hand.push_back(std::move(bag));
  }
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
    if (carried[i].device == now.device && carried[i].inode == now.inode) {
      at.resume_at = carried[i].offset;
      at.resume_parts = carried[i].parts;
    }
    // From now on the commits say how far this bag is delivered.
    carried.erase(carried.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

void remove_journal(Run& run) {
  CommitState& commit = run.commit;
  if (commit.path.empty()) return;
  unlink(commit.path.c_str());
  commit.writer.reset();
  close(commit.fd);
  commit.fd = -1;
  commit.path.clear();
}

}  // namespace glomby

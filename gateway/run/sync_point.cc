#include "gateway/run/sync_point.h"

#include <fcntl.h>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/run/bag_claim.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/write_behind.h"

namespace glomby {

namespace {

// In failed_filesystem: a write handed to the write-behind before the sync
// failed.
constexpr int kWriteBackFailed = -2;

}  // namespace

void note_output_file(Run& run, const std::string& path) {
  SyncState& sync = run.sync;
  sync.dirty = true;
  std::string directory = platform::directory_of(path);
  for (const std::string& known : sync.directories)
    if (known == directory) return;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  bool known_filesystem = false;
  for (const SyncFilesystem& fs : sync.filesystems) known_filesystem |= fs.device == st.st_dev;
  if (!known_filesystem) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // looked at again with the next file there
    sync.filesystems.push_back({st.st_dev, fd, directory});
  }
  sync.directories.push_back(std::move(directory));
}

namespace {

void delete_bags(std::vector<PendingBag>& bags) {
  for (PendingBag& bag : bags) {
    // Deleted while still locked: a second run cannot open it in between.
    unlink(bag.path.c_str());
    bag.stream->close();
  }
  bags.clear();
}

// syncfs reports a write-back error of any file on the filesystem: then
// nothing read since the sync before may count as delivered.
int sync_filesystems(const std::vector<int>& fds) {
  for (size_t i = 0; i < fds.size(); ++i)
    if (syncfs(fds[i]) != 0) return static_cast<int>(i);
  return -1;
}

// After a sync has ended: what it covered is on disk, or the run stops.
void end_on_failed_sync(Run& run) {
  SyncState& sync = run.sync;
  if (sync.failed_filesystem == -1) sync.delivered = sync.syncing_count;
  if (sync.failed_filesystem == kWriteBackFailed)
    stop_run(run, "Can't write " + run.behind.failed_path());
  if (sync.failed_filesystem >= 0)
    stop_run(run, "Can't write " + sync.filesystems[sync.failed_filesystem].directory);
}

// Ends the sync under way when it has ended, or waits for it (`wait`).
void finish_sync(Run& run, bool wait) {
  SyncState& sync = run.sync;
  if (!sync.syncer.joinable()) return;
  if (!wait && !sync.synced.load(std::memory_order_acquire)) return;
  sync.syncer.join();
  end_on_failed_sync(run);
  check_journal(run);
}

void start_sync(Run& run) {
  SyncState& sync = run.sync;
  std::vector<int> fds;
  for (const SyncFilesystem& fs : sync.filesystems) fds.push_back(fs.directory_fd);
  sync.syncing.clear();
  std::vector<PendingBag> kept;
  for (PendingBag& bag : sync.pending)
    (bag.number < sync.keep_from ? sync.syncing : kept).push_back(std::move(bag));
  sync.pending = std::move(kept);
  CommitNote note;
  const uint64_t window = end_window(run, sync.syncing, &note);
  CommitState* commit = &run.commit;
  sync.failed_filesystem = -1;
  sync.syncing_count = run.total_imported;
  sync.synced.store(false, std::memory_order_relaxed);
  // The writes handed to the write-behind so far come first.
  platform::WriteBehind* behind = &run.behind;
  const uint64_t written_first = behind->submitted();
  // Committed once all it covers is on disk; the bags go only after that
  // (a journal that fails is given up, see commit.h).
  auto sync_all = [behind, written_first, commit, window,
                   note = std::move(note)](const std::vector<int>& fds) {
    if (!behind->wait_for(written_first)) return kWriteBackFailed;
    const int failed = sync_filesystems(fds);
    if (failed == -1) commit_window(*commit, window, note);
    return failed;
  };
  try {
    // The thread deletes the bags too: on a filesystem mounted with
    // discard, the close that frees a deleted bag waits for the device.
    sync.syncer = std::thread([&sync, sync_all, fds = std::move(fds)] {
      sync.failed_filesystem = sync_all(fds);
      if (sync.failed_filesystem == -1) delete_bags(sync.syncing);
      sync.synced.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the run waits for the disk itself.
    sync.failed_filesystem = sync_all(fds);
    end_on_failed_sync(run);
    delete_bags(sync.syncing);
  }
}

// Starts a sync of the bags read so far when one is due, or at once
// (`at_once`, after the sync under way has ended), without waiting for it.
void begin_sync_point(Run& run, bool at_once) {
  SyncState& sync = run.sync;
  finish_sync(run, at_once);
  // Inside a long bag a commit is due as well, so that a crash loses no
  // more than a second of its deliveries.
  const bool mid_bag = run.bag_position.in_hand && sync.dirty && run.commit.writer;
  if (sync.pending.empty() && !mid_bag && !at_once) return;
  uint32_t now = platform::clock_now();
  if (!at_once && now - sync.last_sync < 1) return;
  if (!at_once && sync.pending.empty() &&
      std::chrono::steady_clock::now() - sync.last_sync_steady < std::chrono::seconds(1))
    return;
  if (sync.syncer.joinable()) return;  // still under way: these bags wait for the next

  if (sync.dirty) {
    journal_batch_begin(run);
    for_each_output(run, [&run](Output& output) { output.write_back(run); });
    journal_batch_end(run);
    sync.dirty = false;
  }
  sync.last_sync = now;
  sync.last_sync_steady = std::chrono::steady_clock::now();
  start_sync(run);
}

}  // namespace

void sync_point(Run& run, bool force) {
  begin_sync_point(run, force);
  if (force) finish_sync(run, true);
}

void bag_done(Run& run, std::unique_ptr<platform::Stream> bag, const std::string& path,
              const std::string& original) {
  if (!run.config.settings.delete_bags) {
    bag->close();
    return;
  }
  run.sync.pending.push_back({std::move(bag), path, original, ++run.sync.bags_done});
  // Too many bags held: a sync starts now, the run reads on meanwhile.
  begin_sync_point(run, run.sync.pending.size() >= run.files.pending_bags);
}

void release_pending_bags(Run& run) {
  SyncState& sync = run.sync;
  if (sync.syncer.joinable()) {
    sync.syncer.join();
    if (sync.failed_filesystem == -1) sync.delivered = sync.syncing_count;
  }
  for (std::vector<PendingBag>* bags : {&sync.syncing, &sync.pending}) {
    for (PendingBag& bag : *bags) {
      bag.stream->close();
      if (bag.path != bag.original) unclaim_bag(bag.path, bag.original);
    }
  }
  sync.syncing.clear();
  sync.pending.clear();
}

}  // namespace glomby

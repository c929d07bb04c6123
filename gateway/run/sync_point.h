// Sync points: a bag is deleted only once everything written for it is on
// disk. Outputs are flushed and each filesystem written to is synced with
// one syncfs (fsync per file is too slow for a run that switches between
// many bases); read bags wait, still locked, for the next sync point, at
// most a second later or at the end of the run.
//
// The syncfs calls run on a thread of their own while the run goes on
// reading: waiting for the disk is most of what a sync costs. That thread
// first waits for the writes handed to the write-behind before the
// sync point (Squish write-backs, packet buffers), and deletes the bags of
// its sync once all has ended without error; one sync is under way at a
// time.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/stream.h"

namespace glomby {

struct Run;

// Read bags held at most, waiting for a sync point; each holds a descriptor.
constexpr size_t kMaxPendingBags = 64;

struct PendingBag {
  std::unique_ptr<platform::Stream> stream;  // keeps the lock until deleted
  std::string path;      // what is deleted: the run's claim of the bag
  std::string original;  // the bag's name, given back when it is kept
  uint64_t number = 0;   // bags read in full in this run, this one included
};

struct SyncFilesystem {
  dev_t device;
  int directory_fd;  // an open directory on it, for syncfs
  std::string directory;
};

struct SyncState {
  std::vector<SyncFilesystem> filesystems;  // every one written in this run
  // The directories of the outputs noted so far: a file in one of them is
  // on a filesystem already known, and is not looked at again.
  std::vector<std::string> directories;
  bool dirty = false;                       // written since the last sync
  uint32_t last_sync = 0;
  // The same on a steady clock (the run's start before the first): a commit
  // inside a bag waits a whole second, not until the clock's next second.
  std::chrono::steady_clock::time_point last_sync_steady = std::chrono::steady_clock::now();
  std::vector<PendingBag> pending;  // read, waiting for the next sync point
  uint64_t bags_done = 0;           // bags read in full in this run
  // Bags numbered from this one on are kept, not deleted, by the sync
  // points: an output their deliveries went to could not be written.
  uint64_t keep_from = UINT64_MAX;
  std::vector<PendingBag> syncing;  // waiting for the sync under way

  // Deliveries (Run::total_imported) known to be on disk: the count when
  // the last sync that succeeded began. Only these make a stopped run's
  // exit code say that something was delivered.
  uint32_t delivered = 0;
  uint32_t syncing_count = 0;          // the count when the sync under way began

  std::thread syncer;                  // the sync under way, while joinable
  std::atomic<bool> synced{false};     // it has ended
  int failed_filesystem = -1;          // index of a syncfs that failed in it

  ~SyncState() {
    if (syncer.joinable()) syncer.join();
  }
};

// Records that `path` (an output file just opened) is written in this run,
// so that its filesystem is synced at every sync point.
void note_output_file(Run& run, const std::string& path);

// Marks that output was written since the last sync point.
inline void note_output_written(SyncState& sync) { sync.dirty = true; }

// Hands a completely read bag, read at `path`, over for deletion at the
// next sync point (or closes it at once when bags are kept).
void bag_done(Run& run, std::unique_ptr<platform::Stream> bag, const std::string& path,
              const std::string& original);

// Reaches a sync point when one is due (a second after the last, or
// `force`, which also waits for it): flushes the open outputs, syncs,
// deletes the pending bags.
// Ends the run with "Can't write <path>" when an output cannot be flushed.
void sync_point(Run& run, bool force);

// Waits for a sync under way (whose bags are deleted if it succeeds), then
// closes every other bag without deleting it, under its name again (a run
// that stops on a fault keeps them: what they delivered may not be on
// disk).
void release_pending_bags(Run& run);

}  // namespace glomby

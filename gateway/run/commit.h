// The commit journal of a run, in the inbound: what makes every article
// arrive exactly once whatever stops a run. Before a write-back changes an
// output, a mark of it (what it was, what the write-back leaves) is synced
// to the journal, ahead of the write-back on the write-behind thread;
// after the sync point's syncfs, a commit says which bags are delivered
// whole and how far the bag in hand was delivered. A run that starts
// after a crash rolls back what no commit covers and reads the bag in hand
// on from its committed offset (gateway/run/recovery.h).
//
// Windows: the marks made between two sync points carry one number; a
// sync point ends the window and commits it once its syncfs is done.
//
// A journal that cannot be written (its disk full) does not stop the run:
// it is removed, the log says so, and the run goes on delivering at least
// once, as it would without one.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/run/journal_records.h"
#include "platform/journal.h"

namespace glomby {

struct Run;
struct PendingBag;

// Where the reading of the bag in hand stands.
struct BagPosition {
  bool in_hand = false;
  uint64_t device = 0;  // of the bag in hand
  uint64_t inode = 0;
  // The text offset where the article being read begins, and how many of
  // its parts are dispatched.
  uint64_t article = 0;
  uint32_t parts = 0;
  // Where reading the bag about to be read begins, and how many parts of
  // the article there are delivered already.
  uint64_t resume_at = 0;
  uint32_t resume_parts = 0;
  uint32_t skip_parts = 0;  // of the article being read, delivered already
};

struct CommitState {
  std::string path;  // of the journal; empty while there is none
  int fd = -1;       // open and locked for the whole run
  std::unique_ptr<platform::JournalWriter> writer;
  std::atomic<bool> sync_queued{false};  // a journal sync waits on the write-behind
  std::atomic<bool> failed{false};       // a write of it failed
  bool given_up = false;                 // removed after a failure
  uint64_t window = 1;                   // of the marks made now
  // Bags that a crashed run had in hand and this run has not opened yet:
  // every commit carries them on.
  std::vector<BagMark> carried;

  CommitState() = default;
  CommitState(const CommitState&) = delete;
  CommitState& operator=(const CommitState&) = delete;
  ~CommitState();
};

// Called by a writer just before it hands a write-back of `mark`'s output
// to the write-behind: the mark goes to the journal, synced ahead of the
// write-back. Does nothing without a journal.
void journal_write_back(Run& run, OutputMark mark);

// At a sync point: ends the current window and notes what it delivered
// (the bags in `done` whole, the bag in hand up to the article being
// dispatched, or its parts dispatched). Returns the window's number, to be
// committed.
uint64_t end_window(Run& run, const std::vector<PendingBag>& done, CommitNote* note);

// Commits `window` once its sync is done (on the sync thread). False when
// the journal cannot be written.
bool commit_window(CommitState& commit, uint64_t window, const CommitNote& note);

// Gives the journal up when a write of it has failed (see above).
void check_journal(Run& run);

// Where reading a bag just opened begins: sets run.bag_position's resume
// fields to how far a crashed run delivered it (zero: from its start).
void find_resume(Run& run, const std::string& path, int bag_fd);

// At the end of a run whose every window is committed: the journal goes.
void remove_journal(Run& run);

}  // namespace glomby

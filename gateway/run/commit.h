// The commit journal of a run, in the inbound: what makes every article
// arrive exactly once whatever stops a run. Before a write-back changes an
// output, a mark of it (what it was, what the write-back leaves) is synced
// to the journal, ahead of the write-back on the write-behind;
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
#include <unordered_set>
#include <vector>

#include "gateway/run/journal_records.h"
#include "platform/journal.h"

namespace glomby {

struct Run;
struct PendingBag;

// Where the reading of the bag in hand stands.
struct BagPosition {
  bool in_hand = false;
  uint64_t device = 0;  // of the bag in hand (platform/file_identity.h)
  uint64_t inode = 0;
  uint64_t born = 0;
  // The text offset where the article being read begins, and how many of
  // its parts are dispatched.
  uint64_t article = 0;
  uint32_t parts = 0;
  // Where reading the bag about to be read begins, and how many parts of
  // the article there are delivered already.
  uint64_t resume_at = 0;
  uint32_t resume_parts = 0;
  uint32_t skip_parts = 0;  // of the article being read, delivered already
  bool dispatching = false;  // a part is being dispatched
  // A stop gave up the write-back of `given_up` (a base's data file), whose
  // messages began before the position above: every other output holds
  // what was read up to here (see gateway/squish/squish_writer.cc).
  std::string given_up;
  uint64_t given_up_article = 0;
  uint32_t given_up_parts = 0;
};

struct CommitState {
  std::string path;  // of the journal; empty while there is none
  int fd = -1;       // open and locked for the whole run
  std::unique_ptr<platform::JournalWriter> writer;
  bool batch = false;  // the write-behind holds the write-backs of a sync point
  unsigned early_syncs = 0;  // syncs for write-backs made in this window so far
  std::atomic<bool> write_queued{false};  // a job to write marks waits on the write-behind
  std::unordered_set<std::string> marked_next;  // marked ahead for the next window
  std::vector<std::weak_ptr<OutputMark>> watched;
  // Outputs marked in the current window, by path: the first mark of an
  // output in a window is synced before its write-back begins.
  std::unordered_set<std::string> marked;
  std::atomic<bool> failed{false};       // a write of it failed
  bool given_up = false;                 // removed after a failure
  uint64_t window = 1;                   // of the marks made now
  // Bags that a crashed run had in hand and this run has not opened yet,
  // and outputs not to deliver to again: every commit carries them on.
  std::vector<BagMark> carried;
  std::vector<SkipMark> skips;

  CommitState() = default;
  CommitState(const CommitState&) = delete;
  CommitState& operator=(const CommitState&) = delete;
  ~CommitState();
};

// Called by a writer just before it hands a write-back of `mark`'s output
// to the write-behind: the mark goes to the journal ahead of the
// write-back. Does nothing without a journal.
void journal_write_back(Run& run, OutputMark mark);

// Around the write-backs of a sync point: their marks, and those of the
// outputs that stay open into the next window, are synced together, once,
// before any of those write-backs begins.
void journal_batch_begin(Run& run);
void journal_batch_end(Run& run);

// An output that stays open across windows (a packet) and is written
// whenever its buffer fills: `mark` follows what it has written so far,
// and each sync point marks it for the next window ahead of time.
void journal_watch(Run& run, const std::shared_ptr<OutputMark>& mark);

// Notes in the journal that the bag in hand was opened (written with the
// next mark, before any write-back of what it delivers).
void journal_bag_opened(Run& run);

// Whether a delivery to the output whose file is `output` is one that a
// crashed run left there (see SkipMark). Cheap while there are no skips.
bool delivery_skipped(const Run& run, const std::string& output);

// The bag in hand has been read to its end: skips that end in it are done.
void bag_finished(Run& run);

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

// At the end of a run whose every window is committed: the journal goes,
// unless it still carries notes on for a bag this run did not read (notes
// of bags in hand that are no longer there are dropped first).
void remove_journal(Run& run);

}  // namespace glomby

// A commit journal: checksummed records, each of a numbered window, and
// two commit slots that say up to which window everything is committed.
// A record or a commit cut short by a crash fails its checksum and counts
// as never written; a commit goes to the slot that does not hold the last
// one, so a torn commit leaves the one before it readable.
//
// The records of a window are written and synced before the changes they
// describe are made; once every record written is committed, the next
// window's records start again at the beginning of the record area, so
// the file stays as small as one window or two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// Each slot holds one commit; records begin after the two.
constexpr size_t kJournalSlotSize = 64 * 1024;
constexpr size_t kJournalRecordsStart = 2 * kJournalSlotSize;
// The most a commit can carry.
constexpr size_t kJournalCommitMax = kJournalSlotSize - 20;

// Records are added on one thread and synced on another, and commits made
// on a third: each call takes the writer's lock only while it touches its
// state, never while it waits for the disk. One thread syncs, one commits.
class JournalWriter {
 public:
  // Writes through `fd` (an empty file open for writing, locked by the
  // caller); does not own it.
  explicit JournalWriter(int fd) : fd_(fd) {}

  // Gathers a record of `window` (windows are numbered from 1 and never go
  // down) to be written by the next sync.
  void add(uint64_t window, const void* payload, size_t count);
  bool has_gathered();
  // Writes the gathered records without waiting for the disk (they are
  // safe from a crash of the process, not yet from a power loss).
  bool write_out();
  // Writes the gathered records and waits until all written are on disk.
  // False on a failure (nothing gathered is kept then).
  bool sync();
  // Commits every window up to `window` with `payload` (at most
  // kJournalCommitMax bytes) and waits until the commit is on disk.
  bool commit(uint64_t window, const void* payload, size_t count);

 private:
  std::mutex mutex_;
  int fd_;
  std::vector<uint8_t> gathered_;
  uint64_t next_at_ = kJournalRecordsStart;
  uint64_t highest_written_ = 0;  // window of the last record since the area began again
  uint64_t committed_ = 0;
  bool unsynced_ = false;         // records written and not yet synced
  unsigned commits_ = 0;          // slot of the next commit: its parity
};

struct JournalRecord {
  uint64_t window = 0;
  std::vector<uint8_t> payload;
};

struct JournalContents {
  uint64_t committed = 0;        // the last committed window, 0: none
  std::vector<uint8_t> commit;   // what it carries
  std::vector<JournalRecord> uncommitted;  // records of later windows, in order
};

// Reads the journal open on `fd`. False only when the file cannot be read;
// a torn record ends the records, a torn slot counts as empty.
bool read_journal(int fd, JournalContents* contents);

}  // namespace platform

// A slot and a record share one shape: a magic word, the window (8
// bytes), the payload's length (4), the payload, and the CRC-32 of all
// before it. The records are scanned from the start of their area to the
// first that does not check out; those of windows already committed are
// passed over, since after the area begins again older records can lie
// beyond the newer ones, all of committed windows.
#include "platform/journal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crc32.h"
#include "platform/little_endian.h"

namespace platform {

namespace {

constexpr uint8_t kCommitMagic[4] = {'G', 'L', 'M', 'C'};
constexpr uint8_t kRecordMagic[4] = {'G', 'L', 'M', 'R'};
constexpr size_t kFrameHead = 16;  // magic, window, length
constexpr size_t kFrameTail = 4;   // checksum

void put64(uint8_t* at, uint64_t value) {
  put32(at, static_cast<uint32_t>(value));
  put32(at + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t get64(const uint8_t* at) { return get32(at) | uint64_t{get32(at + 4)} << 32; }

void append_frame(std::vector<uint8_t>& out, const uint8_t magic[4], uint64_t window,
                  const void* payload, size_t count) {
  const size_t start = out.size();
  out.resize(start + kFrameHead + count + kFrameTail);
  uint8_t* at = out.data() + start;
  memcpy(at, magic, 4);
  put64(at + 4, window);
  put32(at + 12, static_cast<uint32_t>(count));
  if (count) memcpy(at + kFrameHead, payload, count);
  put32(at + kFrameHead + count, crc32(at, kFrameHead + count));
}

// The frame at `at` of `bytes`, if whole and sound: its window and payload,
// and where the next frame begins.
bool parse_frame(const std::vector<uint8_t>& bytes, size_t at, const uint8_t magic[4],
                 size_t limit, uint64_t* window, size_t* payload_at, size_t* count, size_t* next) {
  if (limit > bytes.size()) limit = bytes.size();
  if (at > limit || limit - at < kFrameHead + kFrameTail) return false;
  const uint8_t* p = bytes.data() + at;
  if (memcmp(p, magic, 4) != 0) return false;
  const size_t length = get32(p + 12);
  if (length > limit - at - kFrameHead - kFrameTail) return false;
  if (crc32(p, kFrameHead + length) != get32(p + kFrameHead + length)) return false;
  *window = get64(p + 4);
  *payload_at = at + kFrameHead;
  *count = length;
  *next = at + kFrameHead + length + kFrameTail;
  return true;
}

bool write_all_at(int fd, const uint8_t* bytes, size_t count, uint64_t offset) {
  while (count > 0) {
    ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

void JournalWriter::add(uint64_t window, const void* payload, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Everything on file is committed: nothing there is needed any more.
  if (gathered_.empty() && highest_written_ <= committed_) next_at_ = kJournalRecordsStart;
  append_frame(gathered_, kRecordMagic, window, payload, count);
  if (window > highest_written_) highest_written_ = window;
}

bool JournalWriter::has_gathered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !gathered_.empty();
}

bool JournalWriter::write_out() {
  std::vector<uint8_t> bytes;
  uint64_t at;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gathered_.empty()) return true;
    bytes.swap(gathered_);
    at = next_at_;
    next_at_ += bytes.size();
    unsynced_ = true;
  }
  return write_all_at(fd_, bytes.data(), bytes.size(), at);
}

bool JournalWriter::sync() {
  if (!write_out()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!unsynced_) return true;
    unsynced_ = false;
  }
  return fdatasync(fd_) == 0;
}

bool JournalWriter::commit(uint64_t window, const void* payload, size_t count) {
  if (count > kJournalCommitMax) return false;
  std::vector<uint8_t> frame;
  append_frame(frame, kCommitMagic, window, payload, count);
  uint64_t slot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = (commits_ % 2) * kJournalSlotSize;
  }
  // A failed commit leaves its slot to the next one: the other still holds
  // the last good commit.
  if (!write_all_at(fd_, frame.data(), frame.size(), slot) || fdatasync(fd_) != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  ++commits_;
  if (window > committed_) committed_ = window;
  return true;
}

bool read_journal(int fd, JournalContents* contents) {
  *contents = JournalContents{};
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);

  bool any_commit = false;
  for (size_t slot = 0; slot < 2; ++slot) {
    uint64_t window;
    size_t payload_at, count, next;
    const size_t at = slot * kJournalSlotSize;
    if (!parse_frame(bytes, at, kCommitMagic, at + kJournalSlotSize, &window, &payload_at, &count,
                     &next))
      continue;
    if (any_commit && window <= contents->committed) continue;
    any_commit = true;
    contents->committed = window;
    contents->commit.assign(bytes.begin() + static_cast<ptrdiff_t>(payload_at),
                            bytes.begin() + static_cast<ptrdiff_t>(payload_at + count));
  }

  size_t at = kJournalRecordsStart;
  uint64_t window;
  size_t payload_at, count, next;
  while (parse_frame(bytes, at, kRecordMagic, bytes.size(), &window, &payload_at, &count, &next)) {
    if (window > contents->committed) {
      JournalRecord record;
      record.window = window;
      record.payload.assign(bytes.begin() + static_cast<ptrdiff_t>(payload_at),
                            bytes.begin() + static_cast<ptrdiff_t>(payload_at + count));
      contents->uncommitted.push_back(std::move(record));
    }
    at = next;
  }
  return true;
}

}  // namespace platform

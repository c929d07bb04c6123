// A buffered stream over one exclusively opened descriptor: the stream of
// the standard library, with every failure reported to the caller instead
// of being lost, and the buffer exposed so that the bag reader can scan
// lines without a call per byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct iovec;

namespace platform {

class WriteBehind;

class Stream {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;
  // A stream that writes behind hands over buffers this large: each one
  // handed over is a job, a mark in the journal and a wake of the writing
  // thread, and with 64 KiB a run into packets took a sixth longer.
  static constexpr size_t kBehindBufferSize = 256 * 1024;
  // The first buffer of a detached stream, doubled as it fills up to the
  // size above: hundreds of detached streams must not each keep a large
  // buffer, whose pages stay resident once the heap has used them.
  static constexpr size_t kDetachedBufferSize = 16 * 1024;

  // Takes ownership of `fd` (closed, and so unlocked, by close() or the
  // destructor). A text stream drops carriage returns and ends at Ctrl-Z.
  Stream(int fd, bool text);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int fd() const { return fd_; }

  // Reading. get() returns the next byte or -1 at the end.
  int get() {
    if (pos_ < len_) {
      unsigned char c = static_cast<unsigned char>(buf_[pos_]);
      if (!text_ || (c != '\r' && c != 0x1A)) {
        ++pos_;
        return c;
      }
    }
    return get_slow();
  }
  bool at_end() const { return eof_; }
  // The unread bytes of the buffer, refilled when empty; an empty view means
  // the end of the file (binary streams only).
  const char* buffered(size_t* count);
  void consume(size_t count) { pos_ += count; }
  size_t read(void* dst, size_t count);

  // Writing and positioning. Each returns false on failure (errno is left
  // as the system set it); a failure is sticky in failed().
  // The writers of packets put many short pieces per message, so a piece
  // that fits the buffer is copied here without a call.
  bool write(const void* src, size_t count) {
    if (count > buf_size_ - pending_ || len_ != 0 || failed_ || !buf_)
      return write_slow(src, count);
    memcpy(buf_.get() + pending_, src, count);
    pending_ += count;
    return true;
  }
  bool put(char c) { return write(&c, 1); }
  // Where `count` bytes can be formatted in place at the write position, to
  // be passed to wrote() then, without a copy: nullptr when the buffer has
  // less room left (or is not one being written), and the caller writes
  // them as usual. The file is written in the same pieces either way.
  char* room_for(size_t count) {
    if (count > buf_size_ - pending_ || len_ != 0 || failed_ || !buf_) return nullptr;
    return buf_.get() + pending_;
  }
  // The first `count` bytes of that room now are written.
  void wrote(size_t count) { pending_ += count; }
  bool seek(uint64_t offset);
  bool seek_end();
  uint64_t tell() const;
  bool size(uint64_t* result);
  bool truncate(uint64_t length);
  bool flush();
  bool close();
  bool failed() const { return failed_ || (async_ && async_->failed.load(std::memory_order_acquire)); }

  // From now on the stream hands each full buffer (and each flush) to
  // `behind` to be written there, in order, instead of writing it itself;
  // `name` names the file should such a write fail. A failure there shows
  // at a later write, flush or settle, and nothing handed over after it is
  // written. Reads, sizes, truncations, direct writes and the close first
  // wait for what was handed over; so do flushes once `behind` has
  // stopped, which then write here.
  void write_behind(WriteBehind* behind, std::string name);
  // From now on `hook` is told of each write of buffered bytes before it
  // is handed over or made: where in the file they go, and the bytes.
  using BeforeWrite = std::function<void(uint64_t offset, const char* bytes, size_t count)>;
  void before_writes(BeforeWrite hook) { before_write_ = std::move(hook); }
  // Waits until everything handed over has been written; returns
  // !failed().
  bool settle();
  // Moves the position back over the last `count` bytes written, at the end
  // of the file, so that the next writes replace them (an end marker). Free
  // while they are still buffered: the caller writes at least `count` bytes
  // again, or truncates, before the stream is flushed.
  bool back_over_tail(size_t count);

  // Detached: the descriptor is closed (after what was handed over is
  // written) while the stream goes on taking writes into its buffer, for a
  // file let go for a while with more to come. A flush then hands the
  // bytes over with `reopen`, which the writing thread calls to open the
  // file again for just that write (returning -1 and errno on a failure),
  // or calls it here once the write-behind has stopped. Writing behind
  // only; while detached the stream keeps no spare buffers, and a buffer
  // only as large as what it holds needs. False when what was handed over
  // failed (the failure stays).
  using Reopen = std::function<int()>;
  bool detach(Reopen reopen);
  bool detached() const { return fd_ < 0 && reopen_ != nullptr; }
  // A detached stream's file again, opened anew by the caller: it goes on
  // as before the detach.
  void attach(int fd);
  // Bytes buffered and not yet handed over.
  size_t pending() const { return pending_; }
  // After a failed write: forgets the unwritten bytes and the failure, cuts
  // the file to `length` and positions there. Used to take an output back
  // to its last complete record.
  bool discard_and_truncate(uint64_t length);
  // Writes `count` bytes at `offset` straight to the file, past the buffer,
  // which must hold no unwritten bytes: one system call for a block that
  // the caller has gathered itself. A failure is not sticky, so that the
  // caller can still put back what it wrote before.
  bool write_at(uint64_t offset, const void* src, size_t count);
  // The same for bytes that lie in several pieces, written one after
  // another from `offset`, still with one system call for up to IOV_MAX
  // of them.
  bool write_pieces_at(uint64_t offset, const struct iovec* pieces, size_t count);
  // Reads up to `count` bytes at `offset` straight from the file, past the
  // buffer (flushed first), without moving the position: a record read
  // costs no read-ahead. Returns how many bytes it got (fewer at the end of
  // the file, or on a failure, which is sticky).
  size_t read_at(uint64_t offset, void* dst, size_t count);

 private:
  int get_slow();
  bool write_slow(const void* src, size_t count);
  bool fill();
  bool drop_read_buffer();
  char* buffer();    // buf_, made when first needed
  void hand_over();  // the pending bytes to the write-behind
  void resize_buffer(size_t size);  // keeps the pending bytes
  bool take_async_failure();

  // What the write-behind thread reports back about this stream's writes.
  struct AsyncWrites {
    std::atomic<bool> failed{false};
    std::atomic<int> error{0};
    // Buffers written and given back, to be filled again: a buffer made
    // new each time costs its pages' first touches again.
    std::mutex spare_mutex;
    std::vector<std::shared_ptr<char[]>> spare;
  };

  int fd_;
  bool text_;
  bool eof_ = false;
  bool failed_ = false;
  std::shared_ptr<char[]> buf_;
  size_t buf_size_ = kBufferSize;  // of buf_, and of the next one made; changed only without one
  uint64_t base_ = 0;   // file offset of buf_[0]
  size_t pos_ = 0;      // read position in buf_
  size_t len_ = 0;      // valid read bytes in buf_
  size_t pending_ = 0;  // unwritten bytes at the start of buf_ (write mode)
  WriteBehind* behind_ = nullptr;
  std::string behind_name_;
  std::shared_ptr<AsyncWrites> async_;
  uint64_t last_job_ = 0;  // the last job handed over, 0: none
  BeforeWrite before_write_;
  Reopen reopen_;  // while detached
};

}  // namespace platform

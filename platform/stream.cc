// The buffer is either a read buffer (len_ valid bytes, pos_ consumed) or a
// write buffer (pending_ bytes for offset base_), never both: a switch of
// direction first flushes or drops it, so positions stay exact for the
// writers that seek back over end markers. The position is kept here, not
// in the descriptor: reads and writes go to explicit offsets (pread,
// pwrite), so a seek costs no system call.
#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "platform/write_behind.h"

namespace platform {

namespace {

// The buffers of every stream go in one lane, in order: written at once,
// the large buffered writes of several packets were slower here than one
// after another (bench/run-bench --links).
constexpr uint64_t kStreamLane = 0;

bool write_all(int fd, const char* from, size_t count, uint64_t offset) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, from + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// The same through a descriptor that `reopen` opens for just this write.
bool write_reopened(const Stream::Reopen& reopen, const char* from, size_t count, uint64_t offset) {
  const int fd = reopen();
  if (fd < 0) return false;
  bool written = write_all(fd, from, count, offset);
  if (::close(fd) != 0) written = false;
  return written;
}

}  // namespace

// The buffer is made at the first buffered read or write: a Squish base's
// streams are written with write_at only and never need one.
Stream::Stream(int fd, bool text) : fd_(fd), text_(text) {}

char* Stream::buffer() {
  if (!buf_ && async_ && buf_size_ == kBehindBufferSize) {
    std::lock_guard<std::mutex> lock(async_->spare_mutex);
    if (!async_->spare.empty()) {
      buf_ = std::move(async_->spare.back());
      async_->spare.pop_back();
    }
  }
  if (!buf_) buf_.reset(new char[buf_size_]);
  return buf_.get();
}

Stream::~Stream() {
  if (fd_ >= 0) {
    flush();
    settle();
    ::close(fd_);
  }
}

void Stream::write_behind(WriteBehind* behind, std::string name) {
  behind_ = behind;
  behind_name_ = std::move(name);
  if (!async_) async_ = std::make_shared<AsyncWrites>();
  if (!buf_) buf_size_ = kBehindBufferSize;
}

bool Stream::take_async_failure() {
  if (!async_ || !async_->failed.load(std::memory_order_acquire)) return false;
  failed_ = true;
  errno = async_->error.load(std::memory_order_relaxed);
  return true;
}

bool Stream::settle() {
  if (behind_ && last_job_ != 0) behind_->wait_for(last_job_);
  take_async_failure();
  return !failed_;
}

void Stream::hand_over() {
  std::shared_ptr<char[]> bytes = std::move(buf_);  // the next write takes another
  const bool reusable = buf_size_ == kBehindBufferSize;
  buf_size_ = detached() ? kDetachedBufferSize : kBehindBufferSize;
  const size_t count = pending_;
  const uint64_t offset = base_;
  base_ += pending_;
  pending_ = 0;
  WriteJob job;
  job.bytes = count;
  job.lane = kStreamLane;
  // Written as far as it goes, whatever else fails: the caller takes the
  // file back to its last complete record once it learns of a failure.
  job.always = true;
  job.run = [fd = fd_, reopen = reopen_, bytes, count, offset, async = async_, reusable,
             name = behind_name_](std::string& failed_path) {
    if (async->failed.load(std::memory_order_acquire)) return true;  // failed before
    const bool written = reopen ? write_reopened(reopen, bytes.get(), count, offset)
                                : write_all(fd, bytes.get(), count, offset);
    if (reusable) {
      std::lock_guard<std::mutex> lock(async->spare_mutex);
      if (async->spare.size() < 2 && !reopen) async->spare.push_back(bytes);
    }
    if (written) return true;
    async->error.store(errno, std::memory_order_relaxed);
    async->failed.store(true, std::memory_order_release);
    failed_path = name;
    return false;
  };
  job.skip = [async = async_] {
    async->error.store(EIO, std::memory_order_relaxed);
    async->failed.store(true, std::memory_order_release);
  };
  last_job_ = behind_->submit(std::move(job));
}

bool Stream::fill() {
  settle();
  base_ += len_;
  pos_ = len_ = 0;
  for (;;) {
    ssize_t got = ::pread(fd_, buffer(), buf_size_, static_cast<off_t>(base_));
    if (got > 0) {
      len_ = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    eof_ = true;
    return false;
  }
}

int Stream::get_slow() {
  for (;;) {
    if (pending_ && !flush()) return -1;
    if (pos_ >= len_ && (eof_ || !fill())) return -1;
    unsigned char c = static_cast<unsigned char>(buf_[pos_]);
    if (text_ && c == 0x1A) {
      eof_ = true;
      return -1;
    }
    ++pos_;
    if (text_ && c == '\r') continue;
    return c;
  }
}

const char* Stream::buffered(size_t* count) {
  if (pending_ && !flush()) {
    *count = 0;
    return nullptr;
  }
  if (pos_ >= len_ && !eof_) fill();
  *count = len_ - pos_;
  return buf_ ? buf_.get() + pos_ : nullptr;
}

size_t Stream::read(void* dst, size_t count) {
  char* out = static_cast<char*>(dst);
  size_t done = 0;
  while (done < count) {
    size_t have;
    const char* from = buffered(&have);
    if (have == 0) break;
    size_t n = have < count - done ? have : count - done;
    memcpy(out + done, from, n);
    consume(n);
    done += n;
  }
  return done;
}

bool Stream::drop_read_buffer() {
  if (len_ == 0) return true;
  base_ += pos_;
  pos_ = len_ = 0;
  eof_ = false;
  return true;
}

bool Stream::write_slow(const void* src, size_t count) {
  if (failed_) return false;
  if (len_ && !drop_read_buffer()) return false;
  const char* in = static_cast<const char*>(src);
  while (count > 0) {
    if (pending_ == buf_size_) {
      if (detached() && buf_size_ < kBehindBufferSize)
        resize_buffer(std::min(2 * buf_size_, kBehindBufferSize));
      else if (!flush())
        return false;
    }
    char* to = buffer();  // made before its size is read: a flush may have handed it over
    size_t room = buf_size_ - pending_;
    size_t n = count < room ? count : room;
    memcpy(to + pending_, in, n);
    pending_ += n;
    in += n;
    count -= n;
  }
  return true;
}

bool Stream::flush() {
  if (failed_ || take_async_failure()) return false;
  if (pending_ == 0) return true;
  if (before_write_) before_write_(base_, buf_.get(), pending_);
  if (behind_) {
    if (behind_->accepting()) {
      hand_over();
      return true;
    }
    // Written here from now on, after what was handed over.
    if (!settle()) return false;
  }
  const bool written = detached() ? write_reopened(reopen_, buf_.get(), pending_, base_)
                                  : write_all(fd_, buf_.get(), pending_, base_);
  if (!written) {
    failed_ = true;
    return false;
  }
  base_ += pending_;
  pending_ = 0;
  return true;
}

bool Stream::detach(Reopen reopen) {
  const bool ok = settle();
  if (async_) {
    std::lock_guard<std::mutex> lock(async_->spare_mutex);
    async_->spare.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reopen_ = std::move(reopen);
  constexpr size_t kPage = 4096;
  resize_buffer(std::max(kDetachedBufferSize, (pending_ + kPage - 1) / kPage * kPage));
  return ok;
}

void Stream::resize_buffer(size_t size) {
  if (!buf_) {
    buf_size_ = size;
    return;
  }
  if (size == buf_size_) return;
  std::shared_ptr<char[]> bigger(new char[size]);
  memcpy(bigger.get(), buf_.get(), pending_);
  buf_ = std::move(bigger);
  buf_size_ = size;
}

void Stream::attach(int fd) {
  fd_ = fd;
  reopen_ = nullptr;
}

bool Stream::seek(uint64_t offset) {
  if (!flush()) return false;
  pos_ = len_ = 0;
  eof_ = false;
  base_ = offset;
  return true;
}

bool Stream::size(uint64_t* result) {
  settle();
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    failed_ = true;
    return false;
  }
  uint64_t on_disk = static_cast<uint64_t>(st.st_size);
  uint64_t buffered_end = base_ + pending_;
  *result = on_disk > buffered_end ? on_disk : buffered_end;
  return true;
}

bool Stream::seek_end() {
  if (!flush()) return false;
  uint64_t end;
  if (!size(&end)) return false;
  return seek(end);
}

uint64_t Stream::tell() const { return base_ + pos_ + pending_; }

bool Stream::truncate(uint64_t length) {
  if (!flush() || !settle()) return false;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    failed_ = true;
    return false;
  }
  return true;
}

bool Stream::back_over_tail(size_t count) {
  if (failed_) return false;
  if (len_ == 0 && pending_ >= count) {
    pending_ -= count;
    return true;
  }
  uint64_t at = tell();
  if (at < count) return false;
  return seek(at - count);
}

bool Stream::discard_and_truncate(uint64_t length) {
  settle();
  if (async_) async_->failed.store(false, std::memory_order_relaxed);
  pending_ = pos_ = len_ = 0;
  failed_ = false;
  eof_ = false;
  base_ = length;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    failed_ = true;
    return false;
  }
  return true;
}

bool Stream::write_at(uint64_t offset, const void* src, size_t count) {
  if (pending_ != 0) return false;
  settle();
  if (!write_all(fd_, static_cast<const char*>(src), count, offset)) return false;
  // What was read ahead may now be stale.
  return drop_read_buffer();
}

bool Stream::write_pieces_at(uint64_t offset, const struct iovec* pieces, size_t count) {
  if (pending_ != 0) return false;
  settle();
  std::vector<struct iovec> left(pieces, pieces + count);
  size_t first = 0;
  for (;;) {
    while (first < left.size() && left[first].iov_len == 0) ++first;
    if (first == left.size()) break;
    const int n = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
    ssize_t put = ::pwritev(fd_, left.data() + first, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    offset += static_cast<uint64_t>(put);
    // Past the pieces written whole, into the one written in part.
    for (size_t done = static_cast<size_t>(put); done > 0; ++first) {
      struct iovec& piece = left[first];
      const size_t step = std::min(done, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + step;
      piece.iov_len -= step;
      done -= step;
      if (piece.iov_len != 0) break;
    }
  }
  return drop_read_buffer();
}

size_t Stream::read_at(uint64_t offset, void* dst, size_t count) {
  if (pending_ != 0 && !flush()) return 0;
  settle();
  char* out = static_cast<char*>(dst);
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool Stream::close() {
  if (fd_ < 0 && !detached()) return !failed_;
  bool ok = flush();  // a detached stream writes through `reopen`
  ok = settle() && ok;
  if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  reopen_ = nullptr;
  return ok;
}

}  // namespace platform

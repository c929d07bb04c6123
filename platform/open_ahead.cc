/*
 * One worker thread goes through the list in order and leaves each descriptor it opens in its
 * entry, where take() finds it by path. One mutex guards the shared state, and the worker releases
 * it for the open itself, so a caller can take or drop meanwhile. A single condition variable
 * carries the changes both ways: a finished open to the caller, a freed place or a new list to the
 * worker.
 */
#include "platform/open_ahead.h"

#include <system_error>
#include <unistd.h>

namespace platform {

void OpenAhead::begin(std::vector<std::string> paths, OpenMode mode, size_t depth) {
  std::unique_lock<std::mutex> lock(mutex_);
  drop_locked(lock);
  if (stopping_ || no_thread_ || depth == 0) return;
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
      return;
    }
  }
  // An entry may be dropped without being taken, so opening it ahead must neither make nor cut a
  // file.
  mode.create = false;
  mode.truncate = false;
  mode_ = mode;
  depth_ = depth;
  entries_.resize(paths.size());
  by_path_.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    by_path_.emplace(paths[i], i);  // a path listed twice is opened ahead once
    entries_[i].path = std::move(paths[i]);
  }
  changed_.notify_all();
}

int OpenAhead::take(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto found = by_path_.find(path);
  if (found == by_path_.end()) return -1;
  const size_t i = found->second;
  changed_.wait(lock, [&] { return entries_[i].state != State::opening; });
  Entry& entry = entries_[i];
  int fd = -1;
  if (entry.state == State::open) {
    fd = entry.fd;
    entry.fd = -1;
    // Frees a place: with depth_ 2 and two files held, held_ falls to 1 and the worker goes on to
    // the next entry.
    --held_;
  }
  entry.state = State::passed;  // the worker leaves it alone from now on
  changed_.notify_all();
  return fd;
}

void OpenAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (next_ < entries_.size() && held_ < depth_); });
    if (stopping_) return;
    Entry& entry = entries_[next_++];
    if (entry.state != State::waiting) continue;  // the caller came first
    entry.state = State::opening;
    const std::string path = entry.path;
    const OpenMode mode = mode_;
    lock.unlock();
    OpenCause cause;
    const int fd = open_exclusive(path.c_str(), mode, &cause);
    lock.lock();
    // Still this entry: drop() and begin() wait while one is being opened.
    if (fd >= 0) {
      entry.fd = fd;
      entry.state = State::open;
      ++held_;
    } else {
      entry.state = State::passed;
    }
    changed_.notify_all();
  }
}

void OpenAhead::drop_locked(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] {
    // Only the entry just before next_ can be opening, as the one worker finishes each before the
    // next; it keeps a reference into entries_ meanwhile, so the clear below has to wait.
    for (size_t i = next_ > 0 ? next_ - 1 : 0; i < next_ && i < entries_.size(); ++i)
      if (entries_[i].state == State::opening) return false;
    return true;
  });
  for (Entry& entry : entries_)
    if (entry.fd >= 0) ::close(entry.fd);
  entries_.clear();
  by_path_.clear();
  next_ = 0;
  held_ = 0;
}

void OpenAhead::drop() {
  std::unique_lock<std::mutex> lock(mutex_);
  drop_locked(lock);
}

void OpenAhead::stop() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    drop_locked(lock);
    stopping_ = true;
    changed_.notify_all();
  }
  // Joined with the mutex released, since the worker needs it to wake and see stopping_.
  if (worker_.joinable()) worker_.join();
}

}  // namespace platform

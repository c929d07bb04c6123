#include "platform/file_maker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/open_file.h"

namespace platform {

void FileMaker::make(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || no_thread_) return;
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
      return;
    }
  }
  queue_.push_back(std::move(path));
  changed_.notify_one();
}

void FileMaker::taken(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  made_.erase(path);
}

void FileMaker::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (stopping_) return;
    std::string path = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // Whatever fails here (a missing directory, no descriptor to spare, a
    // file that exists) is left to the caller's own open to meet.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) ::close(fd);
    lock.lock();
    if (fd >= 0) made_.insert(std::move(path));
  }
}

std::vector<std::string> FileMaker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> left(made_.begin(), made_.end());
  made_.clear();
  return left;
}

void remove_if_unused(const std::string& path) {
  OpenMode mode;
  mode.read = mode.write = true;
  mode.regular_only = true;
  OpenCause cause;
  const int fd = open_exclusive(path.c_str(), mode, &cause);
  if (fd < 0) return;
  struct stat st;
  // Removed while locked, so that no other program opens it in between.
  if (fstat(fd, &st) == 0 && st.st_size == 0) unlink(path.c_str());
  ::close(fd);
}

}  // namespace platform

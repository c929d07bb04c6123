// Opens files ahead of their turn, on a thread of its own: when a run is
// about to open and lock many files one after another (the bases of a
// write-back at a sync point), the path walks, locks and checks of the
// next few are done while the caller deals with the one before.
//
// Only the plain case is done ahead: a file that exists and that nobody
// else holds, opened and locked as open_exclusive does. Whatever else it
// meets (a missing file, a lock held elsewhere, any failure) is left to
// the caller's own open, which knows how to wait, retry and report; so
// take() answering "not opened" is never an error. At most `depth` files
// are held open ahead at once.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/open_file.h"

namespace platform {

class OpenAhead {
 public:
  OpenAhead() = default;
  ~OpenAhead() { stop(); }
  OpenAhead(const OpenAhead&) = delete;
  OpenAhead& operator=(const OpenAhead&) = delete;

  // Begins opening `paths`, in this order, with `mode` (create is not
  // honoured: only existing files are opened ahead), holding at most
  // `depth` of them at once. What an earlier begin() held is closed.
  // Nothing is opened ahead without a thread to be had.
  void begin(std::vector<std::string> paths, OpenMode mode, size_t depth);
  // The descriptor of `path`, opened and locked ahead, now the caller's;
  // -1 when it was not (not listed, not come to yet, or not the plain
  // case): the caller opens it itself. Waits only while it is being opened.
  int take(const std::string& path);
  // Closes what is held and not taken, and opens nothing more of the list:
  // before the run waits for another program, and when it stops.
  void drop();
  // Drops, and ends the thread.
  void stop();

 private:
  enum class State { waiting, opening, open, passed };
  struct Entry {
    std::string path;
    State state = State::waiting;
    int fd = -1;
  };

  void work();
  void drop_locked(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> by_path_;
  size_t next_ = 0;  // the first entry the worker has not come to
  size_t held_ = 0;  // entries open and not taken
  size_t depth_ = 0;
  OpenMode mode_;
  bool stopping_ = false;
  bool no_thread_ = false;
  std::thread worker_;
};

}  // namespace platform

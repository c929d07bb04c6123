// Makes new, empty files ahead of their first use, on a thread of its own:
// making a file costs far more than opening one that exists (the directory
// entry, the inode), and a run that meets thousands of new bases would
// otherwise pay for each in its own thread. Only files that do not exist
// are made (O_EXCL); nothing else is touched, no lock is taken, and the
// caller opens the file as it would anyway, making it itself when the
// maker has not come to it yet.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace platform {

class FileMaker {
 public:
  FileMaker() = default;
  ~FileMaker() { stop(); }
  FileMaker(const FileMaker&) = delete;
  FileMaker& operator=(const FileMaker&) = delete;

  // Asks for `path` to be made when it does not exist. Nothing happens
  // without a thread to be had, or after stop().
  void make(std::string path);
  // The caller has opened `path` itself: from now on it is the caller's,
  // made by the maker or not.
  void taken(const std::string& path);
  // Drops what is not made yet, ends the thread, and returns the files it
  // made that were never taken.
  std::vector<std::string> stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::unordered_set<std::string> made_;  // made here, not taken yet
  bool stopping_ = false;
  bool no_thread_ = false;
  std::thread worker_;
};

// Removes a file that FileMaker made and nobody took, when it is still
// empty and no other program holds it.
void remove_if_unused(const std::string& path);

}  // namespace platform

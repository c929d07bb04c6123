// End-to-end test support: a scratch directory that removes itself, file
// helpers, and running the real binaries with their output captured.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace testing_support {

// A fresh directory under the system's temporary directory, removed (with
// everything in it) when the object goes out of scope.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& dir() const { return dir_; }
  // `relative` joined to the scratch directory.
  std::string path(const std::string& relative) const;
  // Writes `content` to `relative`, creating parent directories.
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void make_dir(const std::string& relative) const;

 private:
  std::string dir_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // sorted names
// The names in an inbound that hold bags (claimed ones included), without
// the run's other files there.
std::vector<std::string> bags_in(const std::string& inbound);

struct ProgramResult {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ProgramOptions {
  std::string cwd = {};                  // empty: the current directory
  std::vector<std::string> extra_env = {};  // "NAME=value" added to the environment
  uint64_t file_size_limit = 0;          // RLIMIT_FSIZE in bytes, 0: none (SIGXFSZ ignored)
  bool terminal = false;                 // run on a pseudo-terminal (stdout and stderr merged)
  int timeout_seconds = 120;
  uint64_t open_files_limit = 0;         // RLIMIT_NOFILE, soft and hard, 0: as it is
  bool broken_stdout = false;            // standard output a pipe that nobody reads (out stays empty)
  // As root: without the capabilities that pass over file permissions, so
  // that a refused permission is refused. Exit code kNoCapabilityDrop when
  // they cannot be dropped here.
  bool permissions_apply = false;
};
constexpr int kNoCapabilityDrop = 125;

// Runs `program` with `args` and waits for it.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const ProgramOptions& options = {});

// Runs the glomby binary of this build.
ProgramResult run_glomby(const std::vector<std::string>& args, const ProgramOptions& options = {});

// A child process that holds an exclusive flock on `path` until destroyed.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
};


// One "#! rnews" batch entry around an article (header lines, empty line,
// body), with the byte count the batch format carries.
std::string rnews(const std::string& article);

// A batch entry of one short article posted to `group`.
std::string small_article(const std::string& group);

// Makes the log lines of a log file comparable: each line's message text
// (after "GLMB "), without the time stamp.
std::vector<std::string> log_messages(const std::string& log_content);

}  // namespace testing_support

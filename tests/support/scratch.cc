/*
 * Gives tests a private directory, file helpers and child processes whose output and end they can
 * check. run_program forks, sets up the child's streams and limits before the exec, collects the
 * output until it ends and only then reaps the child. LockHolder uses a child of its own, which
 * reports over a pipe when the lock is held. Setup failures in the parent throw, while those the
 * child detects come back as exit codes.
 */
#include "tests/support/scratch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Scratch::Scratch() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glomby-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

Scratch::~Scratch() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string Scratch::path(const std::string& relative) const { return dir_ + "/" + relative; }

void Scratch::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path p(path(relative));
  std::filesystem::create_directories(p.parent_path());
  write_file(p.string(), content);
}

std::string Scratch::read(const std::string& relative) const { return read_file(path(relative)); }
bool Scratch::exists(const std::string& relative) const { return file_exists(path(relative)); }
void Scratch::make_dir(const std::string& relative) const {
  std::filesystem::create_directories(path(relative));
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty needs file_exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened gives an empty list. Sorting is needed because readdir
// promises no order.
std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Any error but EINTR ends the reading just as end of file does, which is how the terminal's EIO
// is taken.
void drain(int fd, std::string* into) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const ProgramOptions& options) {
  std::vector<std::string> argv_store{program};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once argv_store is complete, since growing it could move the strings.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  int master = -1;
  pid_t pid;
  if (options.terminal) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    // A terminal run has one merged stream, read from master, so the pipes stay unused.
    out_pipe[0] = out_pipe[1] = err_pipe[0] = err_pipe[1] = -1;
  } else {
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    pid = fork();
  }
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!options.terminal) {
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
      close(out_pipe[0]);
      close(err_pipe[0]);
      // Standard input is empty, so a program that reads it meets the end at once instead of
      // waiting on the tester's terminal.
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, 0);
      int unread[2];
      if (options.broken_stdout && pipe(unread) == 0) {
        // With the read end closed, writes to descriptor 1 raise SIGPIPE or fail with EPIPE.
        close(unread[0]);
        dup2(unread[1], 1);
        close(unread[1]);
      }
    }
    // Done before the exec, so a relative program path is looked up from the new directory.
    // Failure gives 127, the same code as a failed exec.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, hence the copy.
    for (const std::string& e : options.extra_env) putenv(strdup(e.c_str()));
    if (options.file_size_limit) {
      // An ignored signal stays ignored across the exec, so a write past the limit fails with
      // EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl {options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (options.open_files_limit) {
      struct rlimit rl {options.open_files_limit, options.open_files_limit};
      setrlimit(RLIMIT_NOFILE, &rl);
    }
    if (options.permissions_apply && geteuid() == 0) {
      // Out of the bounding set, the capabilities are not given back to
      // root by the exec.
      for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(kNoCapabilityDrop);
    }
    // A pending alarm survives the exec. A program that leaves SIGALRM alone is killed at the
    // timeout, seen as result.signal with exit_code -1; 0 seconds sets no alarm.
    alarm(static_cast<unsigned>(options.timeout_seconds));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  if (options.terminal) {
    // The pty gives EIO once the child has gone and the output is read.
    drain(master, &result.out);
    close(master);
  } else {
    // While the parent held these write ends, the reads below would never come to an end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    bool open_out = true, open_err = true;
    char buf[65536];
    // Both pipes are served together, because a child blocked on a full one would never finish the
    // other.
    while (open_out || open_err) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          (i == 0 ? open_out : open_err) = false;
          // poll skips negative descriptors, so the finished pipe no longer wakes the loop; the
          // real one is closed below.
          fds[i].fd = -1;
        }
      }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only one of the two fields is set: exit_code stays -1 after a signal, and signal stays 0 after
  // a normal exit.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProgramResult run_glomby(const std::vector<std::string>& args, const ProgramOptions& options) {
  return run_program(GLOMBY_PATH, args, options);
}

// Returns only once the child has the lock: the child sends '1' after flock succeeds, so the test
// needs no delay. flock waits, so a lock already held elsewhere holds up the constructor too.
LockHolder::LockHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(ready[0]);
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
    char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    close(ready[1]);
    for (;;) pause();
  }
  // With this copy closed, a child that dies before reporting gives end of file instead of a hang.
  close(ready[1]);
  char ok = '0';
  if (read(ready[0], &ok, 1) != 1 || ok != '1') {
    close(ready[0]);
    throw std::runtime_error("lock holder failed on " + path);
  }
  close(ready[0]);
}

LockHolder::~LockHolder() {
  if (pid_ > 0) {
    // The child pauses forever, so it has to be killed; its end releases the lock, and waiting for
    // it reaps the process.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> bags_in(const std::string& inbound) {
  std::vector<std::string> bags;
  for (const std::string& name : list_dir(inbound))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bag") == 0) bags.push_back(name);
  return bags;
}

// The count covers the article alone, not the "#! rnews" line: "abc\n" becomes "#! rnews
// 4\nabc\n".
std::string rnews(const std::string& article) {
  return "#! rnews " + std::to_string(article.size()) + "\n" + article;
}

std::string small_article(const std::string& group) {
  return rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: " + group +
               "\nSubject: Hello\nDate: Mon, 2 Aug 1993 14:22:05 GMT\n\nSome text.\n");
}

std::vector<std::string> log_messages(const std::string& log_content) {
  std::vector<std::string> messages;
  std::istringstream in(log_content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The tag with its two spaces is 6 characters, and what follows it is kept. A line without the
    // tag is kept whole, so unexpected output still shows up in comparisons.
    size_t at = line.find(" GLMB ");
    messages.push_back(at == std::string::npos ? line : line.substr(at + 6));
  }
  return messages;
}

}  // namespace testing_support

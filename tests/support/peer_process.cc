/*
 * Forks a child with a pipe on each of its standard streams and keeps the parent's ends in to_ and
 * from_. Lines are cut from pending_, which holds bytes read beyond the last line returned.
 */
#include "tests/support/peer_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // The child must drop its copy of the input's write end, or it would never see its own input
    // end.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

PeerProcess::~PeerProcess() {
  wait();
  if (from_ >= 0) close(from_);
}

std::string PeerProcess::read_line() {
  for (;;) {
    size_t eol = pending_.find('\n');
    if (eol != std::string::npos) {
      std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      return line;
    }
    char chunk[256];
    ssize_t n = read(from_, chunk, sizeof chunk);
    // An unfinished last line is not returned, and an empty line looks the same as the end.
    if (n <= 0) return "";
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

void PeerProcess::end_input() {
  if (to_ >= 0) close(to_);
  to_ = -1;
}

// Input ends first, as the child may be waiting for that. Clearing pid_ makes a later call, such
// as the destructor's, return -1 without waiting again.
int PeerProcess::wait() {
  end_input();
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support

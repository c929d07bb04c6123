// A second program run beside the gateway, spoken to through its standard
// input and output: the test reads the lines it writes to know where it
// stands, and ends its input to let it finish.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class PeerProcess {
 public:
  PeerProcess(const std::string& program, const std::vector<std::string>& args);
  ~PeerProcess();  // ends its input and waits for it
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next line it writes, without its line feed; empty at its end.
  std::string read_line();
  // Ends its standard input.
  void end_input();
  // Ends its input, waits for it and returns its exit code (-1 if signalled).
  int wait();

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

}  // namespace testing_support

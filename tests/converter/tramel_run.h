// Runs the real tramel binary in a scratch directory of its own and gives
// back what it printed, its exit code and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch.h"

struct TramelResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class TramelTest : public ::testing::Test {
 protected:
  // Path of a file in the directory tramel runs in.
  std::string path(std::string_view name) const;
  void write_file(std::string_view name, std::string_view bytes) const;
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

  void write_list(std::string_view bytes) const { write_file("newsroll.txt", bytes); }

  // Runs tramel with these arguments (the program name is supplied).
  TramelResult run(const std::vector<std::string>& args) const;

 private:
  testing_support::Scratch work_;  // the directory tramel runs in
};

// Arguments used by most tests, after the type letter.
inline const std::vector<std::string> kPaths = {"/bbs/msgs", "/bbs/out",
                                                "/bbs/in", "/bbs/qzr.log"};

// The type letter followed by kPaths.
std::vector<std::string> args_for(std::string type);

// A newsgroup name padded to the 50 columns of its field (for names that fit).
std::string col50(std::string_view name);

// The global block written for every type but K, with kPaths.
inline constexpr std::string_view kFullBlock =
    "OUTBOUND  /bbs/out\r\n"
    "MSGDIR    /bbs/msgs\r\n"
    "HMSGDIR   /bbs/msgs\r\n"
    "ADDRESS   0:0/0.0@n\r\n"
    "FASTLOGS\r\n"
    "INBOUND   /bbs/in\r\n"
    "LOGFILE   /bbs/qzr.log\r\n"
    "BREAKLEN 63000\r\n"
    "SHARERETRIES 60\r\n"
    "INTERNOTSCANNED\r\n";

inline constexpr std::string_view kEndLine = "; 'D End!\r\n";
inline constexpr std::string_view kAllDone = "All Done!\a\n\r";

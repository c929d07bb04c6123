// A scratch system for end-to-end runs of packet output: a configuration
// around the area lines of a test, an inbound with bags, an outbound to
// read packets from (tests/support/packet_reader.h reads them).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/packet_reader.h"
#include "tests/support/scratch.h"

namespace testing_support {

class OutboundRun {
 public:
  OutboundRun();

  // gate.cfg: INBOUND, OUTBOUND (the scratch's "out" unless `outbound` is
  // given), LOGFILE, then `lines` (ADDRESS, AREAMODE and area lines).
  void configure(const std::string& lines, const std::string& outbound = "");
  // A bag of one "#! rnews" entry per article.
  void add_bag(const std::string& name, const std::vector<std::string>& articles);
  ProgramResult run(const ProgramOptions& options = {});

  std::string out(const std::string& relative) const;     // path under the outbound
  std::string packet(const std::string& relative) const;  // its bytes
  std::vector<std::string> log() const;

  Scratch scratch;

 private:
  std::string outbound_;
};

// A news article for `groups` with the given body (lines end in "\n").
std::string news(const std::string& groups, const std::string& body = "Hello\n");

}  // namespace testing_support

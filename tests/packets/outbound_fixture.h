// A scratch system for end-to-end runs of packet output: a configuration
// around the area lines of a test, an inbound with bags, an outbound to
// read packets from, and a reader of the packet layouts.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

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

// Offsets of the packed messages of a binary packet, read as a tosser
// would: 58-byte header, messages of type 2 (34-byte header) or 2.3 (60),
// four zero-terminated strings each. `whole` is true when the messages are
// followed by the end marker and nothing else.
struct PacketLayout {
  std::vector<size_t> messages;
  size_t end = 0;  // where the end marker stands (or the reading stopped)
  bool whole = false;
};
PacketLayout binary_layout(const std::string& packet);

// The messages of an ASCII packet after its eight header lines; `whole`
// as above (one zero byte after the last message's own zero).
struct AsciiLayout {
  std::string header;
  std::vector<std::string> messages;
  bool whole = false;
};
AsciiLayout ascii_layout(const std::string& packet);

}  // namespace testing_support

// A scratch system for end-to-end runs of the message writers: a
// configuration with own addresses and area lines, an inbound with bags,
// an outbound to read the packets from.
#pragma once
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace testing_support {

class MessageScratch {
 public:
  MessageScratch();

  // gate.cfg: `addresses` after ADDRESS, the scratch's inbound, outbound
  // and log, then `rest` (BREAKLEN lines, area lines).
  void configure(const std::string& addresses, const std::string& rest);
  // A bag of "#! rnews" entries, one per article.
  void add_bag(const std::string& name, const std::vector<std::string>& articles);
  ProgramResult run(const ProgramOptions& options = {});

  std::string outbound(const std::string& relative) const;  // path in the outbound
  std::string packet(const std::string& relative) const;    // its bytes
  std::vector<std::string> log() const;

  Scratch scratch;
};

// An article of the given header lines and body lines (each ends with a
// line feed in the bag).
std::string article(const std::vector<std::string>& header, const std::vector<std::string>& body);

// The text the reader makes of such an article: header lines copied as
// they are (Date and other unknown lines as kludges), body lines, each
// ended by a carriage return.
std::string article_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& body);

}  // namespace testing_support

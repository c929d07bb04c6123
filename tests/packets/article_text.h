// Articles for end-to-end runs of the message writers, and the message
// text the reader makes of them.
#pragma once
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace testing_support {

// An article of the given header lines and body lines (each ends with a
// line feed in the bag).
std::string article(const std::vector<std::string>& header, const std::vector<std::string>& body);

// The text the reader makes of such an article: header lines copied as
// they are (Date and other unknown lines as kludges), body lines, each
// ended by a carriage return.
std::string article_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& body);

}  // namespace testing_support

// A scratch gateway for the Squish tests: inbound directory, log file,
// bases directory and a configuration of SECHOI lines, run with the real
// glomby binary.
#pragma once
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace squish_tests {

struct Article {
  std::string group = "comp.test";
  std::string subject = "Hello";
  std::string date = "Mon, 01 Aug 94 12:34:56 GMT";
  std::string to;  // no To line when empty
  std::string body = "First line\nSecond line\n";
};

// The article as a bag entry.
std::string rnews_article(const Article& article);

// The message text the gateway makes of the article: the copied header
// lines and the body, lines ended by carriage returns.
std::string message_text(const Article& article);

class Gateway {
 public:
  Gateway();
  // Writes the configuration: inbound, log file, then `lines`.
  void configure(const std::string& lines);
  // The line "SECHOI <group> <base path> _ ]".
  std::string area_line(const std::string& group, const std::string& base) const;
  void add_bag(const std::string& name, const std::vector<Article>& articles);
  testing_support::ProgramResult run(const testing_support::ProgramOptions& options = {});

  std::string base(const std::string& name) const { return scratch_.path("bases/" + name); }
  std::string read(const std::string& relative) const { return scratch_.read(relative); }
  void write(const std::string& relative, const std::string& bytes) const {
    scratch_.write(relative, bytes);
  }
  bool bag_exists(const std::string& name) const { return scratch_.exists("in/" + name); }
  std::vector<std::string> log() const;

 private:
  testing_support::Scratch scratch_;
};

// The base read back; fails the calling test with the faults it shows.
testing_support::SquishBase read_sound_base(const std::string& base_path);

}  // namespace squish_tests

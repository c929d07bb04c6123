// Reads a configuration given as text through read_config_from, in a fresh
// run, with what it wrote to the console.
#pragma once
#include <memory>
#include <string>

#include "gateway/run/run.h"

namespace config_tests {

struct ReadResult {
  std::unique_ptr<glomby::Run> run;
  std::string console;
  const glomby::Config& config() const { return run->config; }
};

// `text` is the file's bytes, read as the text stream the reader opens.
ReadResult read_text(const std::string& text);

}  // namespace config_tests

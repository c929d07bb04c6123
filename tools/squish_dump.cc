// squish-dump: lists the messages of Squish bases, and says whether each
// base is sound (its frame chain, index and header agree).
// Usage: squish-dump BASE... (a base path without ".sqd"/".sqi")
#include <cstdio>
#include <string>

#include "tests/support/squish_reader.h"

namespace {

// Splits the text at carriage returns; the short form stops after four printed lines, while the
// whole form prints them all.
void show_text(const std::string& text, bool whole) {
  size_t shown = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\r', start);
    // A last line without a carriage return runs to the end of the text: for "a\rb", start goes 0,
    // 2, 4, and 4 is past size 3, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '\x01') {
      // Skipped before the count, so kludge lines don't use up the four.
      if (!whole) continue;
      line = "^A" + line.substr(1);
    }
    std::printf("    %s\n", line.c_str());
    if (!whole && ++shown == 4) {
      std::printf("    ...\n");
      break;
    }
  }
}

const char kUsage[] =
    "usage: squish-dump [--text] BASE...\n"
    "Lists the messages of Squish bases (paths with or without .sqd/.sqi) and\n"
    "checks that frame chain, index and header agree.\n"
    "  --text  whole texts, kludge lines included\n"
    "Exit codes: 0 every base sound, 1 a base faulty, 2 no base given.\n";

}  // namespace

int main(int argc, char** argv) {
  bool whole = false;
  int status = 0;
  // A pass of its own, so that --help wins wherever it stands, before any base is read.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Affects only the bases after it: "A --text B" shortens A and shows B whole.
    if (arg == "--text") {
      whole = true;
      continue;
    }
    // The size test keeps a bare ".sqd" from becoming an empty path.
    if (arg.size() > 4 && (arg.ends_with(".sqd") || arg.ends_with(".sqi")))
      arg.resize(arg.size() - 4);
    testing_support::SquishBase base = testing_support::read_squish_base(arg);
    std::printf("%s: %u messages, %s\n", arg.c_str(), static_cast<unsigned>(base.messages.size()),
                base.faults.empty() ? "sound" : "FAULTY");
    for (const std::string& fault : base.faults) std::printf("  fault: %s\n", fault.c_str());
    // Never reset, so a later sound base can't hide an earlier fault.
    if (!base.faults.empty()) status = 1;
    // Position in the frame chain, restarting for each base; not the unique id.
    unsigned number = 0;
    for (const testing_support::SquishMessage& m : base.messages) {
      std::printf("  #%u %s  from: %s  to: %s\n    subject: %s\n", ++number, m.date_text.c_str(),
                  m.from.c_str(), m.to.c_str(), m.subject.c_str());
      show_text(m.text, whole);
    }
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return status;
}

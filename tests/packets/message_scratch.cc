/*
 * Prepares directories, a configuration and bags, runs glomby on them and reads back its packets
 * and log. The configuration and the bags must be written before the run. The free functions build
 * an article and the message text expected from it, so a test can compare both ends.
 */
#include "tests/packets/message_scratch.h"

#include <cstring>
#include <strings.h>

namespace testing_support {

MessageScratch::MessageScratch() {
  scratch.make_dir("in");
  scratch.make_dir("out");
}

// `rest` goes in unchanged and must bring its own line feeds, while `addresses` gets its one here.
void MessageScratch::configure(const std::string& addresses, const std::string& rest) {
  scratch.write("gate.cfg", "ADDRESS " + addresses + "\nINBOUND " + scratch.path("in") +
                                "\nOUTBOUND " + scratch.path("out") + "\nLOGFILE " +
                                scratch.path("gate.log") + "\n" + rest);
}

void MessageScratch::add_bag(const std::string& name, const std::vector<std::string>& articles) {
  std::string bag;
  for (const std::string& a : articles) bag += rnews(a);
  scratch.write("in/" + name, bag);
}

ProgramResult MessageScratch::run(const ProgramOptions& options) {
  return run_glomby({scratch.path("gate.cfg")}, options);
}

// Joined without a separator: "/a.OUT" lies inside the outbound, ".002/a.OUT" in the directory
// "out.002" beside it.
std::string MessageScratch::outbound(const std::string& relative) const {
  return scratch.path("out" + relative);
}

std::string MessageScratch::packet(const std::string& relative) const {
  return read_file(outbound(relative));
}

std::vector<std::string> MessageScratch::log() const {
  return log_messages(scratch.read("gate.log"));
}

std::string article(const std::vector<std::string>& header, const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : header) text += line + "\n";
  text += "\n";
  for (const std::string& line : body) text += line + "\n";
  return text;
}

std::string article_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& body) {
  static const char* const kCopied[] = {"Newsgroups", "Subject", "From", "To"};
  std::string text;
  for (const std::string& line : header) {
    // A Lines header, in upper or lower case, leaves nothing in the text, not even a kludge.
    if (strncasecmp(line.c_str(), "lines", 5) == 0) continue;
    bool copied = false;
    for (const char* keyword : kCopied)
      if (strncasecmp(line.c_str(), keyword, strlen(keyword)) == 0) copied = true;
    // "Subject: Hi" stays as it is, while "Message-ID: <1@x>" gets 0x01 in front.
    text += (copied ? "" : "\x01") + line + "\r";
  }
  for (const std::string& line : body) text += line + "\r";
  return text;
}

}  // namespace testing_support

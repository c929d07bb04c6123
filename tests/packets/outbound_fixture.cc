/*
 * Runs glomby on a written configuration and bags, then finds its packets through the outbound
 * path that configure stored. Hence configure comes before the run and before packet paths are
 * asked for.
 */
#include "tests/packets/outbound_fixture.h"

#include <cstring>

namespace testing_support {

OutboundRun::OutboundRun() {
  scratch.make_dir("in");
  scratch.make_dir("out");
}

void OutboundRun::configure(const std::string& lines, const std::string& outbound) {
  // A path given by the caller is used as it stands; no directory is made for it here.
  outbound_ = outbound.empty() ? scratch.path("out") : outbound;
  scratch.write("gate.cfg", "INBOUND " + scratch.path("in") + "\nOUTBOUND " + outbound_ +
                                "\nLOGFILE " + scratch.path("gate.log") + "\n" + lines);
}

void OutboundRun::add_bag(const std::string& name, const std::vector<std::string>& articles) {
  std::string bag;
  for (const std::string& a : articles) bag += rnews(a);
  scratch.write("in/" + name, bag);
}

ProgramResult OutboundRun::run(const ProgramOptions& options) {
  return run_glomby({scratch.path("gate.cfg")}, options);
}

// Plain appending lets ".001/00010002.OUT" reach a directory named after the outbound plus ".001".
std::string OutboundRun::out(const std::string& relative) const { return outbound_ + relative; }

std::string OutboundRun::packet(const std::string& relative) const {
  return read_file(out(relative));
}

std::vector<std::string> OutboundRun::log() const {
  return log_messages(scratch.read("gate.log"));
}

std::string news(const std::string& groups, const std::string& body) {
  return "From: jdoe@example.com (Jane Doe)\nNewsgroups: " + groups +
         "\nSubject: Test\nDate: Mon, 2 Aug 1993 14:22:05 GMT\n\n" + body;
}

}  // namespace testing_support

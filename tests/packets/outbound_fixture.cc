#include "tests/packets/outbound_fixture.h"

#include <cstring>

namespace testing_support {

OutboundRun::OutboundRun() {
  scratch.make_dir("in");
  scratch.make_dir("out");
}

void OutboundRun::configure(const std::string& lines, const std::string& outbound) {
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

namespace {

// Past the zero byte that ends the string at `at`, or npos.
size_t past_string(const std::string& bytes, size_t at) {
  size_t zero = bytes.find('\0', at);
  return zero == std::string::npos ? zero : zero + 1;
}

}  // namespace

PacketLayout binary_layout(const std::string& packet) {
  PacketLayout layout;
  size_t at = 58;
  while (at + 2 <= packet.size()) {
    layout.end = at;
    if (packet[at] == 0 && packet[at + 1] == 0) {
      layout.whole = at + 2 == packet.size();
      return layout;
    }
    size_t header = packet[at] == 2 && packet[at + 1] == 0   ? 34
                    : packet[at] == 2 && packet[at + 1] == 3 ? 60
                                                             : 0;
    if (header == 0) return layout;
    size_t next = at + header;
    for (int i = 0; i < 4 && next != std::string::npos && next <= packet.size(); ++i)
      next = past_string(packet, next);
    if (next == std::string::npos || next > packet.size()) return layout;
    layout.messages.push_back(at);
    at = next;
  }
  layout.end = at;
  return layout;
}

AsciiLayout ascii_layout(const std::string& packet) {
  AsciiLayout layout;
  size_t at = 0;
  for (int line = 0; line < 8; ++line) {
    size_t cr = packet.find('\r', at);
    if (cr == std::string::npos) return layout;
    at = cr + 1;
  }
  layout.header = packet.substr(0, at);
  while (at < packet.size()) {
    if (packet[at] == '\0') {
      layout.whole = at + 1 == packet.size();
      return layout;
    }
    size_t zero = packet.find('\0', at);
    if (zero == std::string::npos) return layout;
    layout.messages.push_back(packet.substr(at, zero - at));
    at = zero + 1;
  }
  return layout;
}

}  // namespace testing_support

// Packets read back as a tosser would, for the tests: the messages of a
// binary packet from its 58-byte header to its end marker, and those of an
// ASCII packet after its eight header lines.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// Offsets of the packed messages of a binary packet: messages of type 2
// (34-byte header) or 2.3 (60), four zero-terminated strings each. `whole`
// is true when the messages are followed by the end marker and nothing else.
struct PacketLayout {
  std::vector<size_t> messages;
  size_t end = 0;  // where the end marker stands (or the reading stopped)
  bool whole = false;
};
PacketLayout binary_layout(const std::string& packet);

// The strings of each packed message of a binary packet, in packet order.
struct PackedMessage {
  size_t offset = 0;
  std::string to;
  std::string from;
  std::string subject;
  std::string text;
};
std::vector<PackedMessage> packed_messages(const std::string& packet);

// The messages of an ASCII packet after its eight header lines; `whole`
// as above (one zero byte after the last message's own zero).
struct AsciiLayout {
  std::string header;
  std::vector<std::string> messages;
  bool whole = false;
};
AsciiLayout ascii_layout(const std::string& packet);

}  // namespace testing_support

// A fresh run with one area and its links, for feeding the message writers
// one Message and reading back the bytes they leave in a packet file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "gateway/run/run.h"
#include "tests/support/scratch.h"

namespace testing_support {

class MessageRun {
 public:
  // Own address 2:240/5 in domain fidonet; area comp.a without links; the
  // message 'Jane Roe' to "All", subject 'Hi', dated 01 Aug 94 12:34:56.
  MessageRun();

  glomby::Run run;
  glomby::Area& area() { return run.config.areas.front(); }

  // Replaces the own addresses by this one.
  void set_own(uint16_t zone, uint16_t net, uint16_t node,
               std::optional<std::string> domain = std::string("fidonet"));
  void add_own(uint16_t zone, uint16_t net, uint16_t node,
               std::optional<std::string> domain = std::string("fidonet"));
  // A new link_table entry, appended to the area's links.
  glomby::Link& add_link(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0,
                         glomby::PacketKind kind = glomby::type_2_2,
                         std::optional<std::string> domain = std::nullopt);
  void set_text(const std::string& text);

  // Serves `link` as routing does (dest = link, orig = own address chosen
  // for it, no domain), into a packet that holds only its end marker, with
  // the stream at its end as open_packet leaves it.
  // Returns the packet file afterwards: the message and the end marker.
  std::string write_packed(glomby::Link& link);
  std::string write_ascii(glomby::Link& link);

 private:
  std::string serve(glomby::Link& link, bool ascii);
  Scratch scratch_;
};

// Little-endian 16-bit word as two bytes.
std::string word(uint16_t value);
// A text field of `width` bytes, zero-padded, cut to the width.
std::string field(const std::string& text, size_t width);

}  // namespace testing_support

// The outbound packets of the links: one packet open at a time, kept open
// between messages, positioned at its end marker when handed to a writer.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "gateway/config/config.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

struct PacketState {
  std::unique_ptr<platform::Stream> stream;  // packet_stream
  std::string path;                          // packet_path
  std::string flag_path;                     // the busy flag held for it
  std::set<std::string> checked;             // packets looked over in this run
};

// Makes the link's packet the current packet, creating it with the header
// of the link's packet kind when it is new. Ends the run when it cannot.
void open_packet(Run& run, Link& link);

// Writes out what is buffered for the open packet; ends the run with
// "Can't write <path>" on failure.
void packet_flush(Run& run);

// Closes the open packet and drops its busy flag without reporting (used by
// stop_run).
void packet_close_quietly(Run& run);

}  // namespace glomby

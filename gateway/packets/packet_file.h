// The outbound packets of the links: one packet open at a time, kept open
// between messages, positioned at its end marker when handed to a writer.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "gateway/config/config.h"
#include "gateway/packets/outbound_path.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

struct PacketState {
  std::unique_ptr<platform::Stream> stream;  // packet_stream
  std::string path;                          // packet_path
  std::string flag_path;                     // the busy flag held for it
  std::set<std::string> checked;             // packets looked over in this run
  PacketKind kind = type_2_2;                // kind of the link the packet was opened for
  uint64_t message_start = 0;                // where the message being written began
  OutboundPath wanted;                       // the path being built; storage kept between calls
};

// Makes the link's packet the current packet, creating it with the header
// of the link's packet kind when it is new. Ends the run when it cannot.
void open_packet(Run& run, Link& link);

// The writers call this before a message: it records where the message
// begins (the end marker), so that a failed write can be undone.
void packet_begin_message(Run& run);

// After a failed write on the packet: cuts it back to the end of its last
// complete message, rewrites the end marker and ends the run with
// "Can't write <path>".
[[noreturn]] void packet_write_failed(Run& run);

// Writes out what is buffered for the open packet; ends the run with
// "Can't write <path>" on failure.
void packet_flush(Run& run);

// Closes the open packet and drops its busy flag, writing out what is
// buffered; ends the run with "Can't write <path>" on failure. A run lets
// go of its packet this way before it waits for a file that another
// program holds.
void packet_close(Run& run);

// Closes the open packet and drops its busy flag without reporting (used by
// stop_run).
void packet_close_quietly(Run& run);

}  // namespace glomby

// The outbound packets of the links: a few packets kept open at once, so
// that an area with several links does not close and reopen a packet for
// every message. The current packet is the one handed to a writer,
// positioned at its end marker; the others are parked, open, with their
// busy flags held. A feed for more links than may be open goes on into the
// packets let go last: they are detached, their descriptors closed but
// their flags and buffers kept, and what they gather is written at the
// sync point (or when a buffer fills) by the write-behind, which opens the
// file for just that write. So a packet costs a few opens per window
// however the feed switches between links.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gateway/config/config.h"
#include "gateway/packets/outbound_path.h"
#include "gateway/packets/packet_trace.h"
#include "gateway/packets/seen_by.h"
#include "gateway/run/file_budget.h"
#include "gateway/run/output.h"
#include "platform/file_identity.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

// One open packet: its stream stands at its end marker between messages.
struct OpenPacket {
  std::unique_ptr<platform::Stream> stream;  // packet_stream; none while closed
  std::string path;                          // packet_path
  // The node's busy flag it is held under. A binary and an ASCII packet of
  // one node share a flag: it is dropped with the last of them.
  std::string flag_path;
  int64_t flag_stamp = 0;       // the flag's time when this run took it; 0: unknown
  PacketKind kind = type_2_2;   // kind of the link the packet was last opened for
  uint64_t message_start = 0;   // where the message being (or last) written began
  uint64_t last_use = 0;        // open_packet calls so far when it was last current
  // The link it was last made current for: a link of the run always names
  // the same packet, so its next call needs no path built and compared.
  const Link* link = nullptr;
  LinkText link_shown;  // link_text of `link`
  platform::FileIdentity identity;  // of the file opened, which a detached stream writes again
};

// The current packet (what the writers write to) and the parked ones.
struct PacketState : OpenPacket {
  std::array<OpenPacket, kMaxOpenPackets - 1> parked;
  std::vector<OpenPacket> detached;  // without descriptors (above)
  uint64_t uses_at_sync = 0;         // `uses` at the last sync point
  std::set<std::string> checked;  // packets looked over in this run
  OutboundPath wanted;            // the path being built; storage kept between calls
  uint64_t uses = 0;              // open_packet calls, for least recently used
  int64_t last_request_check = 0; // when the flags were last looked at (packet_requests.h)
  SeenByLines seen_by;            // the SEEN-BY lines last written
};

// The packets as one output of the run: write_back is packet_flush, let_go
// packet_close, drop packet_close_quietly.
class LinkPackets : public Output {
 public:
  PacketState state;
  void write_back(Run& run) override;
  void let_go(Run& run) override;
  void drop(Run& run) override;
};

// The run's packets, put in place in the run context when there are none.
PacketState& packet_state(Run& run);

// Makes the link's packet the current packet: kept when it is current,
// taken from the parked ones when open, else opened (and created with the
// header of the link's packet kind when it is new), parking the current
// one. Ends the run when it cannot.
void open_packet(Run& run, Link& link);

// The writers call this before a message: it records where the message
// begins (the end marker), so that a failed write can be undone.
void packet_begin_message(Run& run);

// After a failed write on the current packet: cuts it back to the end of
// its last complete message, rewrites the end marker and ends the run with
// "Can't write <path>".
[[noreturn]] void packet_write_failed(Run& run);

// Writes out what is buffered for every open packet; on failure cuts that
// packet back as above and ends the run with "Can't write <path>".
void packet_flush(Run& run);

// Closes every open packet and drops their busy flags, writing out what is
// buffered; ends the run with "Can't write <path>" on failure. A run lets
// go of its packets this way before it waits for a file that another
// program holds.
void packet_close(Run& run);

// Closes every open packet and drops their busy flags without reporting
// (used by stop_run).
void packet_close_quietly(Run& run);

}  // namespace glomby

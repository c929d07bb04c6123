// The shape of a packet on disk: where its last complete message ends. A
// run that died between writes leaves a packet that ends inside a message
// or without its end marker; appending to it would spread the damage.
#pragma once
#include <cstdint>
#include <string>

#include "gateway/packets/packet_file.h"

namespace glomby {

struct Run;

struct PacketShape {
  // Where the end marker belongs: just after the last complete message, or
  // after the header when there is none; 0 when the header is incomplete.
  uint64_t complete_end = 0;
  // The file is exactly that, followed by its end marker.
  bool intact = false;
};

// Reads the packet file at `path` through a descriptor of its own (the
// packet stream writes only), from its start or, with `from`, from an
// offset past its header where a message or the end marker begins. False
// when it cannot be read.
bool inspect_packet(const std::string& path, bool ascii, PacketShape* shape, uint64_t from = 0);

// The first time a run opens a packet that exists: cuts a damaged packet
// back to its last complete message, rewrites the end marker and logs
// "Repaired <path>". The packet stands at its end afterwards. Reads only
// what its note leaves unknown: nothing of a packet we left whole, the
// messages after the last known-whole point of one a run was writing
// when it died, all of one another program changed.
void check_packet(Run& run, OpenPacket& packet);

// Notes on the packet that everything before `marker_at`, where its end
// marker stands now, is whole and written, or handed to be written, in
// order before anything that follows: called when it is opened and at
// every sync point, before more is written.
void note_packet_writing(OpenPacket& packet, uint64_t marker_at);

// Notes that the packet is whole as it lies on disk now (all written, at
// its end marker): called just before it is let go.
void note_packet_whole(OpenPacket& packet);

// After a failed write or flush of `packet`: forgets what is buffered and
// cuts it back to the start of its message being written (or the end of
// its last complete message on disk, when the failure lies before that),
// with the end marker of its own kind. Reports nothing; the caller ends
// the run.
void cut_back_packet(OpenPacket& packet);

}  // namespace glomby

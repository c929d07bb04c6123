// The shape of a packet on disk: where its last complete message ends. A
// run that died between writes leaves a packet that ends inside a message
// or without its end marker; appending to it would spread the damage.
#pragma once
#include <cstdint>
#include <string>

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
// packet stream writes only). False when it cannot be read.
bool inspect_packet(const std::string& path, bool ascii, PacketShape* shape);

// The first time a run opens a packet that exists: cuts a damaged packet
// back to its last complete message, rewrites the end marker and logs
// "Repaired <path>". The open packet stands at its end afterwards.
void check_packet(Run& run);

// After a failed write or flush: forgets what is buffered and cuts the open
// packet back to the end of its last complete message, with its end
// marker. Reports nothing; the caller ends the run.
void cut_back_packet(Run& run);

}  // namespace glomby

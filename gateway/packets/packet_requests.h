// Another run of the gateway asking for a node whose packets this run keeps
// open. A run keeps its packets open for as long as it runs, so a second
// run that finds a node's busy flag taken would wait through all its
// retries and stop. Instead, the waiting run touches the flag (a flag's
// time means nothing to mailers, whose flags are held by process id), and
// the holder, which looks at the times of its flags a few times a second,
// lets go of everything and keeps away until the other's next attempt has
// come. So two runs take turns on the packets.
#pragma once
#include <cstdint>
#include <string>

namespace glomby {

struct Run;

// The modification time of a flag, in nanoseconds; 0 when it cannot be read.
int64_t flag_stamp(const std::string& flag_path);

// After a failed attempt to take the flag: touches it when it names a
// process (an empty flag keeps its age, by which it turns stale).
void ask_for_flag(const std::string& flag_path);

// Called before a packet is chosen: when one of the run's flags has been
// touched since it was taken, closes the bases and every packet and waits
// two seconds (the asking run retries once a second).
void yield_if_asked(Run& run);

}  // namespace glomby

// Busy flags of a BinkleyTerm-style outbound. Linux mailers do not take
// flock locks; they skip a node whose ".bsy" file exists. Holding the flag
// while a packet is open keeps a mailer from sending it half written.
#pragma once
#include <string>

#include "platform/open_file.h"

namespace platform {

// The flag of a packet: its path with the extension replaced by ".bsy".
std::string busy_flag_path(const std::string& packet_path);

// Creates the flag exclusively with our process id. A flag of a live
// process (or an empty one younger than a minute) is access_denied with
// errno kHeldElsewhere (any other failure leaves its own errno); a
// stale flag (dead process, our own id left by an earlier process, or
// empty and older) is removed and taken.
OpenCause take_busy_flag(const std::string& flag_path);

// Removes a flag that we hold.
void drop_busy_flag(const std::string& flag_path);

}  // namespace platform

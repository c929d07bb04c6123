// The start-up check that file sharing is available. On Linux advisory locks
// always are; the check stays a call of its own so that the start-up order
// of the gateway reads as it runs.
#pragma once

namespace platform {

inline bool file_sharing_loaded() { return true; }

}  // namespace platform

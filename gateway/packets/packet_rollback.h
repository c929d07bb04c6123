// Undoing an uncommitted write-back of a packet after a crash: the packet
// cut back to its old end and its end marker put back, or removed when the
// write-back made it. Only when it is still the gateway's file, no longer
// than the write-back made it; a packet the mailer took away is not made
// again, and one that another program changed stays as it is.
#pragma once
#include "gateway/run/journal_records.h"
#include "gateway/run/rollback.h"

namespace glomby {

// Takes the node's busy flag and the packet's lock while it works (busy
// when a mailer holds either); synced before it returns.
RollbackResult roll_back_packet(const OutputMark& mark);

}  // namespace glomby

// Undoing an uncommitted write-back of a Squish base after a crash: the
// base header put back, the link of the last old frame cleared, the data
// and index files cut back to their old lengths. Only when what lies
// there now can be nothing but that write-back, or a part of it; a base
// that another program has changed since is left as it is.
#pragma once
#include "gateway/run/journal_records.h"
#include "gateway/run/rollback.h"

namespace glomby {

// Works on the files that `mark` names, locked as every base is; synced
// before it returns.
RollbackResult roll_back_base(const OutputMark& mark);

}  // namespace glomby

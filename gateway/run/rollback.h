// What undoing an uncommitted write-back of one output came to. Shared by
// the Squish and the packet rollbacks and the start of a run, which logs it.
#pragma once

namespace glomby {

struct OutputMark;

enum class RollbackOutcome {
  rolled_back,       // cut back to what it was before the write-back
  as_before,         // nothing of the write-back had reached it
  changed_by_other,  // another program changed it since: left as it is
  gone,              // no longer there (a packet the mailer took away)
  busy,              // held by another program: try again later
  failed,            // could not be read or written
};

struct RollbackResult {
  RollbackOutcome outcome = RollbackOutcome::failed;
  // Changed by another program, but everything of the write-back is still
  // there: what it delivered must not be delivered to it again.
  bool ours_whole = false;
};

// Undoes an uncommitted write-back of one kind of output.
using RollBack = RollbackResult (*)(const OutputMark& mark);

// One for each kind of output. The program's entry, which knows the
// writers, puts them in place, so that the start of a run names none.
struct Rollbacks {
  RollBack squish_base = nullptr;
  RollBack packet = nullptr;
};

}  // namespace glomby

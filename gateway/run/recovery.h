// The start of a run after one that crashed or stopped: the journals that
// dead runs left in the inbound are read, what no commit covers is rolled
// back, the bags a commit found delivered whole are deleted, and the bags
// they had in hand are noted to be read on where their deliveries end.
// Then this run's own journal is made, carrying those notes on.
#pragma once

namespace glomby {

struct Run;

// Logs "Rolled back <path>" for every output cut back, "Kept <path>,
// changed by another program" where another program changed an output
// since, and "Not restored <path>, taken away" for a packet a mailer took.
// Ends the run with "Can't roll back <path>" when an output stays held
// through all retries (its journal stays for the next run).
void start_journal(Run& run);

}  // namespace glomby

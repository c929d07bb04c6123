// Whether a process named in a file we find (a busy flag, a claimed bag)
// still runs on this machine.
#pragma once

namespace platform {

// True unless the process is known to be gone. Our own id counts as gone:
// what names it was left by an earlier process with the same id (ids
// repeat, in containers soon), since we never leave such a name ourselves
// before we look.
bool process_running(long pid);

}  // namespace platform

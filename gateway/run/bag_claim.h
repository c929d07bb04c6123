// Claiming a bag before it is read: it is renamed to a name of the run's
// own in the inbound, and what the run reads and at last deletes is that
// name. A bag that another program renames over the old name meanwhile is
// a new bag and stays for the next run; a second run finds the old name
// gone and passes over it. A run that ends on a fault gives the bags it
// keeps their names back; a run that is killed leaves its claims, which a
// later run takes up as bags.
#pragma once
#include <string>
#include <vector>

namespace glomby {

struct Run;

struct BagEntry {
  std::string name;    // the bag's name in the inbound, as shown and logged
  std::string source;  // where it lies now: that name, or a dead run's claim
};

// The bags of `inbound` and the claims of runs that no longer run, in byte
// order of their names; an unreadable inbound gives none and its errno in
// `error` (0 otherwise).
std::vector<BagEntry> list_bags(const std::string& inbound, int* error);

// Renames the bag to a claim of this run; returns the claimed path, or an
// empty one when the bag is gone (another run has claimed it) or cannot be
// renamed.
std::string claim_bag(Run& run, const std::string& inbound, const BagEntry& bag);

// Gives a claimed bag its name `original` back, unless another bag has
// taken that name meanwhile: then the claim stays, for a later run.
// Returns whether the bag has its name again.
bool unclaim_bag(const std::string& claimed, const std::string& original);

}  // namespace glomby

// A fixed reserve covers what is open besides the caches: the standard
// streams, the configuration, the log, the bag being read, the directories
// synced and searched, a busy flag being made, the run's journal. Bases get
// a third of the rest for their two descriptors while their write-backs
// wait in the write-behind, beside the one being opened.
#include "gateway/run/file_budget.h"

#include <algorithm>

#include "gateway/run/bags_ahead.h"
#include "gateway/run/sync_point.h"

namespace glomby {

namespace {

constexpr uint64_t kReserve = 32;

size_t clamp(uint64_t wanted, size_t most) {
  return static_cast<size_t>(std::clamp<uint64_t>(wanted, 1, most));
}

}  // namespace

FileBudget budget_for(uint64_t open_files) {
  uint64_t room = open_files > kReserve ? open_files - kReserve : 0;
  FileBudget budget;
  // Only where they are a small part of what is left: reading ahead is a
  // gain, never a need.
  budget.bags_ahead = static_cast<size_t>(std::min<uint64_t>(room / 16, kMostBagsAhead));
  room -= budget.bags_ahead;
  budget.pending_bags = clamp(room / 8, kMaxPendingBags);
  budget.packets = clamp(room / 8, kMaxOpenPackets);
  const uint64_t left = room > budget.pending_bags + budget.packets
                            ? room - budget.pending_bags - budget.packets
                            : 0;
  budget.bases = clamp(left / 3, kQueuedBasesMax);
  return budget;
}

}  // namespace glomby

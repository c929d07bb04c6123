// How many files the run keeps open at once, sized from the limit of open
// files: the Squish bases queued for writing (two descriptors each), the
// open packets, the read bags that wait, locked, for their sync point, and
// the bags opened ahead of their turn.
// With the usual limits these are the caches' full sizes; under a small
// limit they shrink instead of running out of descriptors.
#pragma once
#include <cstddef>
#include <cstdint>

namespace glomby {

// Packets open at once. Enough for the links of any usual area, so that a
// run over areas with a handful of links never reopens a packet; each costs
// a descriptor, a busy flag and a buffer (256 KiB once it writes behind,
// with up to two more kept for it once written), so the set stays small.
// Beyond it, the packet used longest ago is closed first.
constexpr size_t kMaxOpenPackets = 16;

// The most Squish bases whose write-back is queued at once: each holds its
// two files open (and locked) until the write-behind has written and
// closed them.
constexpr size_t kQueuedBasesMax = 48;

// Files of the next bases of a run of write-backs opened ahead of their
// turn (two per base). Only with the full budget of bases, which leaves a
// third of what the bases may use spare: 16 of at least 48.
constexpr size_t kFilesOpenedAhead = 16;

struct FileBudget {
  size_t bases;
  size_t packets;
  size_t pending_bags;
  size_t bags_ahead;  // bags opened before their turn (gateway/run/bags_ahead.h)
};

// The budget under a limit of `open_files` descriptors.
FileBudget budget_for(uint64_t open_files);

}  // namespace glomby

// How many files the run keeps open at once, sized from the limit of open
// files: the Squish bases queued for writing (two descriptors each), the open packets and
// the read bags that wait, locked, for their sync point. With the usual
// limits these are the caches' full sizes; under a small limit they shrink
// instead of running out of descriptors.
#pragma once
#include <cstddef>
#include <cstdint>

namespace glomby {

struct FileBudget {
  size_t bases;
  size_t packets;
  size_t pending_bags;
};

// The budget under a limit of `open_files` descriptors.
FileBudget budget_for(uint64_t open_files);

}  // namespace glomby

// The run the bag-reading fuzz targets read their input on: packet areas
// without links, so dispatch reaches every area code path without writing
// a file; and what must hold of the message the reader leaves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gateway/run/run.h"

namespace fuzzing {

std::unique_ptr<glomby::Run> fresh_run(uint16_t breaklen);

// Reads `data` as a bag on `run`, through a batch as the run reads one. A
// stop of the run is no finding: the reader stops it for no reason of its
// own, and an output fault cannot happen without outputs; either way the
// state must stay sound, which the caller checks.
void read_bag(glomby::Run& run, const uint8_t* data, size_t size);

// Aborts when the message after the last part is out of shape.
void check_message(const glomby::Run& run);

}  // namespace fuzzing

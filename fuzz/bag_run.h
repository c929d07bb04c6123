// The run the bag-reading fuzz targets read their input on: packet areas
// without links, so dispatch reaches every area code path without writing
// a file; and what must hold of the message the reader leaves.
#pragma once
#include <cstdint>
#include <memory>

#include "gateway/run/run.h"

namespace fuzzing {

std::unique_ptr<glomby::Run> fresh_run(uint16_t breaklen);

// Aborts when the message after the last part is out of shape.
void check_message(const glomby::Run& run);

}  // namespace fuzzing

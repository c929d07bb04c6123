// The CRC-32 of IEEE 802.3 (the one of zip and PNG), by which the journal
// tells a record that was written whole from one cut short by a crash.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// `crc` of the bytes before, 0 to begin.
uint32_t crc32(const void* bytes, size_t count, uint32_t crc = 0);

}  // namespace platform

// The header in front of every packed message: FTS-0001's 34 bytes for the
// kinds stoneage, type_2_2 and type_2_plus, 60 bytes with zones, points and
// domains for type_2_3.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gateway/config/config.h"
#include "gateway/news/message.h"

namespace glomby {

constexpr size_t kPackedHeaderSize = 34;
constexpr size_t kPackedHeader23Size = 60;

// Fills `block` (room for kPackedHeader23Size bytes) with the header for
// the message's orig and dest as the served link's kind asks; returns its
// length. The type 2.3 domain fields carry the link's domain, "Fidonet"
// when it has none.
size_t build_packed_header(const Message& message, const Link& served, uint8_t* block);

}  // namespace glomby

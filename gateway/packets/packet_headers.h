// The headers of the five packet kinds. The binary layouts are filled into
// a cleared block of 58 bytes field by field; the ASCII header is text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "gateway/config/config.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

constexpr size_t kPacketHeaderSize = 58;

// Binary packets end with two zero bytes, ASCII packets with one.
inline size_t end_marker_size(PacketKind kind) { return kind == type_3_ascii ? 1 : 2; }

// Type 2 (FTS-0001), dated `now`.
void build_stoneage_header(uint8_t block[kPacketHeaderSize], const Link& own, const Link& link,
                           const struct tm& now);

// Type 2.2 (FSC-0045) and its subversion 3 (type 2.3): no date; zones,
// points and 8-byte domains of both ends.
void build_type_2_2_header(uint8_t block[kPacketHeaderSize], const Link& own, const Link& link);
void build_type_2_3_header(uint8_t block[kPacketHeaderSize], const Link& own, const Link& link);

// Type 2+ (FSC-0039, FSC-0048), dated `now`.
void build_type_2_plus_header(uint8_t block[kPacketHeaderSize], const Link& own,
                              const Link& link, const struct tm& now);

// The eight header lines of an ASCII packet (FSC-0065), each ended by a
// carriage return. Domains are written whole, so this writes in pieces.
void write_ascii_header(platform::Stream& out, const Link& own, const Link& link);

// Writes the header of `link`'s kind and the end marker into the open, empty
// packet. Types 2.2 and 2.3 are built in the message's pkt_header, which
// the origin test of routing reads afterwards.
void write_packet_header(Run& run, const Link& own, const Link& link);

}  // namespace glomby

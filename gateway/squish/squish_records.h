// The records of a Squish base as they lie on disk: the 256-byte base
// header, the frame image (a 28-byte frame header and the 238-byte message
// header) and the 12-byte index record, with the offsets of the fields the
// writer and the repair read back.
#pragma once
#include <cstdint>
#include <string>

#include "gateway/news/message.h"

namespace glomby {

constexpr uint32_t kBaseHeaderSize = 256;
constexpr uint32_t kFrameHeaderSize = 28;
constexpr uint32_t kMessageHeaderSize = 238;
constexpr uint32_t kFrameImageSize = kFrameHeaderSize + kMessageHeaderSize;
constexpr uint32_t kIndexRecordSize = 12;
constexpr uint32_t kFrameId = 0xAFAE4453;
constexpr uint32_t kScannedBit = 0x00010000;
constexpr uint32_t kBaseNameSize = 80;

// Base header fields.
constexpr unsigned kNumberOfMessages = 4;
constexpr unsigned kHighestMessage = 8;
constexpr unsigned kHighWaterMark = 16;
constexpr unsigned kNextUniqueId = 20;
constexpr unsigned kBaseName = 24;
constexpr unsigned kFirstFrame = 104;
constexpr unsigned kLastFrame = 108;
constexpr unsigned kEndOfFile = 120;

// Frame header fields.
constexpr unsigned kFrameIdField = 0;
constexpr unsigned kNextFrame = 4;
constexpr unsigned kPreviousFrame = 8;

// The recipient field, counted from the start of the frame.
constexpr unsigned kFrameToName = kFrameHeaderSize + 40;
constexpr unsigned kNameSize = 36;

// The header of a new, empty base named after `base_path` (upper case, cut
// to leave room for its terminator).
void build_new_base_header(uint8_t header[kBaseHeaderSize], const std::string& base_path);

// The frame header and message header of `m`, stored after the frame at
// `previous_frame` (0 for the first frame). `arrived` is the local time the
// message reaches the base.
void build_frame_image(uint8_t image[kFrameImageSize], const Message& m, uint32_t previous_frame,
                       uint32_t attributes, uint32_t arrived);

void build_index_record(uint8_t record[kIndexRecordSize], uint32_t frame_offset,
                        uint32_t unique_id, uint32_t to_hash);

}  // namespace glomby

// Each record is filled field by field in the order of its layout, so that
// it can be read against the format line by line. Fields not named here
// stay zero: the images are cleared first.
#include "gateway/squish/squish_records.h"

#include <cstring>

#include "gateway/squish/squish_stamp.h"
#include "platform/little_endian.h"

namespace glomby {

using platform::put16;
using platform::put32;
using platform::put_text;

void build_new_base_header(uint8_t h[kBaseHeaderSize], const std::string& base_path) {
  memset(h, 0, kBaseHeaderSize);
  put16(h + 0, kBaseHeaderSize);  // length of this header
  put16(h + 2, 0);                // reserved
  put32(h + 4, 0);                // number of messages
  put32(h + 8, 0);                // highest message number
  put32(h + 12, 0);               // messages to skip
  put32(h + 16, 0);               // high-water mark
  put32(h + 20, 1);               // next unique message id
  char name[kBaseNameSize] = {};
  size_t length = base_path.size() < kBaseNameSize - 1 ? base_path.size() : kBaseNameSize - 1;
  for (size_t i = 0; i < length; ++i) {
    char c = base_path[i];
    name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  put_text(h + 24, kBaseNameSize, name);  // base name, always terminated
  put32(h + 104, kBaseHeaderSize);        // first frame
  put32(h + 108, 0);                      // last frame
  put32(h + 112, 0);                      // first free frame
  put32(h + 116, 0);                      // last free frame
  put32(h + 120, kBaseHeaderSize);        // end of the file
  put32(h + 124, 0);                      // maximum number of messages
  put16(h + 128, 0);                      // days to keep messages
  put16(h + 130, kFrameHeaderSize);       // size of a frame header
}

namespace {

void put_address(uint8_t* at, const Address& a) {
  put16(at + 0, a.zone);
  put16(at + 2, a.net);
  put16(at + 4, a.node);
  put16(at + 6, a.point);
}

void put_stamp(uint8_t* at, Stamp stamp) {
  put16(at + 0, stamp.date);
  put16(at + 2, stamp.time);
}

}  // namespace

void build_frame_image(uint8_t image[kFrameImageSize], const Message& m, uint32_t previous_frame,
                       uint32_t attributes, uint32_t arrived) {
  memset(image, 0, kFrameImageSize);
  const uint32_t length = kMessageHeaderSize + stored_text_length(m) + 1;

  uint8_t* f = image;
  put32(f + 0, kFrameId);        // frame id
  put32(f + 4, 0);               // next frame
  put32(f + 8, previous_frame);  // previous frame
  put32(f + 12, length);         // frame length
  put32(f + 16, length);         // message length
  put32(f + 20, 0);              // control information length
  put16(f + 24, 0);              // frame type: normal message
  put16(f + 26, 0);              // reserved

  uint8_t* x = image + kFrameHeaderSize;
  put32(x + 0, attributes);
  put_text(x + 4, 36, m.from_name);
  put_text(x + 40, 36, m.to_name);
  put_text(x + 76, 72, m.subject);
  put_address(x + 148, m.orig);
  put_address(x + 156, m.dest);
  put_stamp(x + 164, stamp_from_date_text(m.date_text));  // date written
  put_stamp(x + 168, stamp_from_time(arrived));           // date arrived
  put16(x + 172, 0);                                      // offset from UTC
  put32(x + 174, 0);                                      // reply to
  for (unsigned i = 0; i < 10; ++i) put32(x + 178 + 4 * i, 0);  // replies
  put_text(x + 218, 20, m.date_text);
}

void build_index_record(uint8_t r[kIndexRecordSize], uint32_t frame_offset, uint32_t unique_id,
                        uint32_t to_hash) {
  put32(r + 0, frame_offset);
  put32(r + 4, unique_id);
  put32(r + 8, to_hash);
}

}  // namespace glomby

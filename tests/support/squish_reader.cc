// Written from the layout of the format alone; it shares nothing with the
// gateway's writer, so that the two cannot agree on a mistake.
#include "tests/support/squish_reader.h"

#include <cstdio>
#include <cstring>

#include <fstream>
#include <sstream>

#include "tests/support/le_bytes.h"

namespace testing_support {

namespace {

// Without a NUL the result has the full width, which is how the caller detects an unterminated
// base name.
std::string field_text(const std::string& bytes, size_t offset, size_t width) {
  std::string field = bytes.substr(offset, width);
  size_t nul = field.find('\0');
  return nul == std::string::npos ? field : field.substr(0, nul);
}

// Both values are always passed; printf ignores the second when the format names one. They are
// cast to match %llu, so formats must use that conversion.
std::string describe(const char* format, uint64_t a, uint64_t b = 0) {
  char text[200];
  snprintf(text, sizeof text, format, static_cast<unsigned long long>(a),
           static_cast<unsigned long long>(b));
  return text;
}

// On disk, low byte first, this is 53 44 AE AF.
constexpr uint32_t kFrameId = 0xAFAE4453;

}  // namespace

// Only ASCII capitals are lowered, so other bytes hash as they are. "Al" gives 0x61, then 0x610 +
// 0x6C = 0x67C. Bits reaching the top nibble are also folded into bits 4 to 7; the next shift
// drops the nibble itself, and the final mask clears just bit 31. An empty name gives 0.
uint32_t squish_name_hash(const std::string& name) {
  uint32_t hash = 0;
  for (unsigned char c : name) {
    if (c == 0) break;
    unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
    hash = (hash << 4) + lower;
    uint32_t top = hash & 0xF0000000u;
    if (top) hash |= top >> 24;
  }
  return hash & 0x7FFFFFFFu;
}

// Makes the header alone, without frames; the caller must pass offsets that fit what it appends.
// message_count also fills the highest message number, as the reader expects the two to agree.
std::string squish_base_header(uint32_t message_count, uint32_t high_water_mark,
                               uint32_t next_unique_id, const std::string& name,
                               uint32_t first_frame, uint32_t last_frame, uint32_t end_of_file) {
  std::string h(256, '\0');
  put_le16(h, 0, 256);
  put_le32(h, 4, message_count);
  put_le32(h, 8, message_count);
  put_le32(h, 16, high_water_mark);
  put_le32(h, 20, next_unique_id);
  // At most 79 bytes are copied, leaving a NUL in the 80-byte field.
  memcpy(&h[24], name.data(), name.size() < 79 ? name.size() : 79);
  put_le32(h, 104, first_frame);
  put_le32(h, 108, last_frame);
  put_le32(h, 120, end_of_file);
  put_le16(h, 130, 28);
  return h;
}

namespace {

// Its own file reader, so that the lister in tools/ can use this reader
// without the test support.
std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// Checks the header, follows the frame chain, then matches the index against the messages found.
// Faults are collected rather than thrown, so one reading can report several; where going on would
// read past the data, the walk stops and keeps what it has.
SquishBase read_squish_base(const std::string& base_path) {
  SquishBase base;
  const std::string data = whole_file(base_path + ".sqd");
  const std::string index = whole_file(base_path + ".sqi");
  base.data_size = data.size();
  base.index_size = index.size();
  auto fault = [&](const std::string& text) { base.faults.push_back(text); };

  // The le readers throw past the end, so a short file has to stop here. A missing file reads as 0
  // bytes and ends up here too.
  if (data.size() < 256) {
    fault(describe("data file of %llu bytes is shorter than a base header", data.size()));
    return base;
  }
  if (le16(data, 0) != 256) fault(describe("header length %llu", le16(data, 0)));
  if (le16(data, 130) != 28) fault(describe("frame header size %llu", le16(data, 130)));
  base.message_count = le32(data, 4);
  base.highest_message = le32(data, 8);
  base.high_water_mark = le32(data, 16);
  base.next_unique_id = le32(data, 20);
  base.name = field_text(data, 24, 80);
  if (base.name.size() == 80) fault("base name without terminator");
  base.first_frame = le32(data, 104);
  base.last_frame = le32(data, 108);
  base.end_of_file = le32(data, 120);

  if (base.message_count != base.highest_message)
    fault(describe("%llu messages but highest number %llu", base.message_count,
                   base.highest_message));
  if (base.high_water_mark > base.message_count)
    fault(describe("high-water mark %llu beyond %llu messages", base.high_water_mark,
                   base.message_count));
  if (base.end_of_file != data.size())
    fault(describe("end-of-file offset %llu, file size %llu", base.end_of_file, data.size()));

  // With a count of 0 the chain is not followed, whatever first_frame holds.
  uint32_t offset = base.message_count ? base.first_frame : 0;
  uint32_t previous = 0;
  // Where the next frame has to start: first right after the 256-byte header, then at the end of
  // each frame, so gaps and overlaps both show.
  uint64_t frame_end = 256;
  while (offset != 0) {
    // The header's count bounds the walk, so a chain that loops back on itself still ends.
    if (base.messages.size() == base.message_count) {
      fault(describe("frame chain goes on past %llu messages, to %llu", base.message_count, offset));
      break;
    }
    if (offset != frame_end) fault(describe("frame at %llu does not follow the one before (%llu)",
                                            offset, frame_end));
    // Room for the 28-byte frame header and the 238-byte message header makes the fixed-offset
    // reads below stay in bounds. The sum is 64-bit so that an offset near 4 GiB cannot wrap round
    // to a small one.
    if (uint64_t{offset} + 28 + 238 > data.size()) {
      fault(describe("frame at %llu runs past the file", offset));
      break;
    }
    if (le32(data, offset) != kFrameId) fault(describe("no frame id at %llu", offset));
    SquishMessage m;
    m.frame_offset = offset;
    m.next_frame = le32(data, offset + 4);
    m.previous_frame = le32(data, offset + 8);
    uint32_t frame_length = le32(data, offset + 12);
    uint32_t message_length = le32(data, offset + 16);
    if (m.previous_frame != previous)
      fault(describe("frame at %llu links back to %llu", offset, m.previous_frame));
    if (frame_length != message_length)
      fault(describe("frame at %llu: frame and message lengths differ (%llu)", offset,
                     message_length));
    if (le32(data, offset + 20) != 0) fault(describe("frame at %llu has control information", offset));
    if (le16(data, offset + 24) != 0) fault(describe("frame at %llu is not a message frame", offset));
    // A frame at 256 with length 300 ends at 256 + 28 + 300 = 584, where the next one must start.
    frame_end = uint64_t{offset} + 28 + frame_length;
    // The length must cover the message header and at least the text's NUL. A shorter one would
    // make frame_length - 238 wrap, or leave text empty for the back() call below.
    if (frame_length < 238 + 1 || frame_end > data.size()) {
      fault(describe("frame at %llu has length %llu", offset, frame_length));
      break;
    }
    // Message header fields are counted from here, past the frame header.
    const size_t x = offset + 28;
    m.attributes = le32(data, x);
    m.from = field_text(data, x + 4, 36);
    m.to = field_text(data, x + 40, 36);
    m.subject = field_text(data, x + 76, 72);
    for (int i = 0; i < 4; ++i) {
      m.orig[i] = le16(data, x + 148 + 2 * i);
      m.dest[i] = le16(data, x + 156 + 2 * i);
    }
    m.written = {le16(data, x + 164), le16(data, x + 166)};
    m.arrived = {le16(data, x + 168), le16(data, x + 170)};
    if (le16(data, x + 172) != 0 || le32(data, x + 174) != 0)
      fault(describe("frame at %llu has a UTC offset or reply link", offset));
    for (int i = 0; i < 10; ++i)
      if (le32(data, x + 178 + 4 * i) != 0) fault(describe("frame at %llu has replies", offset));
    m.date_text = field_text(data, x + 218, 20);
    // A frame length of 250 leaves 12 bytes of text, of which the final NUL is dropped, giving 11.
    std::string text = data.substr(x + 238, frame_length - 238);
    if (text.back() != '\0') fault(describe("text of frame %llu without terminator", offset));
    else text.pop_back();
    if (text.find('\0') != std::string::npos)
      fault(describe("text of frame %llu holds a NUL", offset));
    m.text = text;
    base.messages.push_back(m);
    previous = offset;
    offset = m.next_frame;
  }
  // Also reported after an early break above, since the frame that caused it was not added.
  if (base.messages.size() != base.message_count)
    fault(describe("header counts %llu messages, chain holds %llu", base.message_count,
                   base.messages.size()));
  if (base.message_count != 0) {
    if (base.first_frame != 256) fault(describe("first frame at %llu", base.first_frame));
    if (base.last_frame != previous)
      fault(describe("last frame %llu, chain ends at %llu", base.last_frame, previous));
    // Together with the check on each frame's start, this shows that the frames fill the file with
    // nothing left over.
    if (frame_end != data.size())
      fault(describe("last frame ends at %llu, file at %llu", frame_end, data.size()));
  } else if (data.size() != 256) {
    fault(describe("an empty base of %llu bytes", data.size()));
  }

  // Each record has 12 bytes: frame offset, unique id and hash of the recipient's name. The ull
  // keeps a large count from overflowing 32 bits.
  if (index.size() != 12ull * base.message_count)
    fault(describe("index of %llu bytes for %llu messages", index.size(), base.message_count));
  uint32_t last_id = 0;
  // Only records that are wholly there are read, so a short index gives the size fault above
  // instead of an exception.
  for (size_t i = 0; i < base.messages.size() && 12 * i + 12 <= index.size(); ++i) {
    SquishMessage& m = base.messages[i];
    if (le32(index, 12 * i) != m.frame_offset)
      fault(describe("index record %llu names offset %llu", i, le32(index, 12 * i)));
    m.unique_id = le32(index, 12 * i + 4);
    m.to_hash = le32(index, 12 * i + 8);
    if (m.to_hash != squish_name_hash(m.to))
      fault(describe("index record %llu: hash %llu is not the recipient's", i, m.to_hash));
    // Ids must rise strictly and stay below the header's next id, though gaps are fine: 1, 4, 5
    // pass when the next is 6. Starting last_id at 0 rules out an id of 0.
    if (m.unique_id <= last_id || m.unique_id >= base.next_unique_id)
      fault(describe("index record %llu: unique id %llu out of order", i, m.unique_id));
    last_id = m.unique_id;
  }
  return base;
}

}  // namespace testing_support

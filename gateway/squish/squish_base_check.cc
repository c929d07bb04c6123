// What an interrupted run can leave, given the order in which a base
// writes back what it gathered (frames, link to the first of them, base
// header, index records): frames past the header's end-of-file offset, the
// last written frame's next link pointing past it, or an index short or
// long by the records of that write-back. Cutting the data file back to
// the end-of-file offset, dropping the dangling link and making the index
// agree with the count of messages gives the base as it was after its last
// complete write-back. Missing index records are rebuilt by walking the frame
// chain backwards from the last frame; a chain that does not lead back
// through as many frames as the header counts is not a base we can repair.
#include "gateway/squish/squish_base_check.h"

#include <cstring>
#include <string>
#include <vector>

#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/squish/squish_writer.h"
#include "gateway/run/stop.h"
#include "gateway/squish/squish_records.h"
#include "platform/little_endian.h"

namespace glomby {

using platform::get32;

[[noreturn]] void squish_write_failed(Run& run, const char* path) {
  stop_run(run, std::string("Can't write ") + path);
}

namespace {

[[noreturn]] void bad_base(Run& run, const SquishBase& base) {
  stop_run_with_code(run, "Bad Squish base " + base.data_path, 1);
}

bool read_at(platform::Stream& stream, uint64_t offset, uint8_t* to, size_t count) {
  return stream.read_at(offset, to, count) == count;
}

// Appends the index records of the messages after the first `have`.
void rebuild_index(Run& run, SquishBase& base, uint64_t have, uint32_t messages, uint64_t end) {
  const uint32_t next_id = get32(base.header + kNextUniqueId);
  std::vector<uint8_t> records;  // newest first
  uint32_t offset = get32(base.header + kLastFrame);
  for (uint64_t j = messages; j-- > have;) {
    uint8_t frame[kFrameToName + kNameSize];
    if (offset < kBaseHeaderSize || offset + uint64_t{sizeof frame} > end ||
        !read_at(*base.data, offset, frame, sizeof frame) || get32(frame + kFrameIdField) != kFrameId)
      bad_base(run, base);
    char to[kNameSize + 1] = {};
    memcpy(to, frame + kFrameToName, kNameSize);
    // Ids were handed out one per message, so the newest has next_id - 1.
    uint64_t back = messages - j;
    uint32_t id = next_id > back ? static_cast<uint32_t>(next_id - back) : static_cast<uint32_t>(j + 1);
    uint8_t record[kIndexRecordSize];
    build_index_record(record, offset, id, squish_hash(to));
    records.insert(records.end(), record, record + kIndexRecordSize);
    uint32_t previous = get32(frame + kPreviousFrame);
    // Strictly backwards, so that a looping chain cannot hold us.
    if (j > have && (previous == 0 || previous >= offset)) bad_base(run, base);
    offset = previous;
  }
  platform::Stream& index = *base.index;
  if (!index.seek(have * kIndexRecordSize)) squish_write_failed(run, base.index_path.c_str());
  for (size_t at = records.size(); at > 0; at -= kIndexRecordSize)
    if (!index.write(&records[at - kIndexRecordSize], kIndexRecordSize))
      squish_write_failed(run, base.index_path.c_str());
  if (!index.flush()) squish_write_failed(run, base.index_path.c_str());
}

constexpr unsigned kFrameLength = 12;  // in a frame header

// The frame header at `offset`, when a whole one with the frame id lies
// between the base header and `end`.
bool read_frame(platform::Stream& data, uint64_t offset, uint64_t end, uint8_t* frame) {
  return offset >= kBaseHeaderSize && offset + kFrameHeaderSize <= end &&
         read_at(data, offset, frame, kFrameHeaderSize) && get32(frame + kFrameIdField) == kFrameId;
}

// Whether what an append reads and writes hangs together, so that the new
// message cannot land in another frame or link to none: the header's
// offsets, the first and the last frame, the link between the last two
// frames and the index's last record. An interrupted write-back of ours
// never leaves any of these wrong (the repair takes care of what it does
// leave); a base that shows one was damaged otherwise and is refused rather
// than appended to. Three reads: the middle of the chain is no business of
// an append.
bool tail_is_sound(SquishBase& base, uint64_t data_size, uint64_t index_size) {
  const uint8_t* h = base.header;
  const uint32_t end_of_file = get32(h + kEndOfFile);
  const uint32_t first = get32(h + kFirstFrame);
  const uint32_t last = get32(h + kLastFrame);
  const uint32_t messages = get32(h + kNumberOfMessages);
  // A data file shorter than its end-of-file offset lost frames at its end.
  if (end_of_file < kBaseHeaderSize || end_of_file > data_size) return false;
  if (end_of_file <= first) return messages == 0;
  uint8_t head[kFrameHeaderSize];
  if (!read_frame(*base.data, first, end_of_file, head) || get32(head + kPreviousFrame) != 0)
    return false;
  uint8_t tail[kFrameHeaderSize];
  if (!read_frame(*base.data, last, end_of_file, tail) ||
      last + uint64_t{kFrameHeaderSize} + get32(tail + kFrameLength) > end_of_file)
    return false;
  const uint32_t previous = get32(tail + kPreviousFrame);
  if (messages <= 1) {
    if (messages == 0 || last != first || previous != 0) return false;
  } else {
    uint8_t before[kFrameHeaderSize];
    if (previous >= last || !read_frame(*base.data, previous, last, before) ||
        get32(before + kNextFrame) != last)
      return false;
  }
  if (index_size == uint64_t{messages} * kIndexRecordSize) {
    uint8_t record[kIndexRecordSize];
    if (!read_at(*base.index, index_size - kIndexRecordSize, record, sizeof record) ||
        get32(record) != last)
      return false;
  }
  return true;
}

// Returns true when something had to be mended.
bool repair(Run& run, SquishBase& base, uint64_t data_size, uint64_t index_size, uint64_t end,
            bool holds_frames) {
  bool repaired = false;
  if (end < data_size) {
    if (!base.data->truncate(end)) squish_write_failed(run, base.data_path.c_str());
    repaired = true;
  }
  if (holds_frames) {
    uint32_t last = get32(base.header + kLastFrame);
    uint8_t frame[kFrameHeaderSize];
    if (!read_at(*base.data, last, frame, sizeof frame) || get32(frame + kFrameIdField) != kFrameId)
      bad_base(run, base);
    uint32_t next = get32(frame + kNextFrame);
    if (next != 0 && next >= end) {
      const uint8_t none[4] = {};
      if (!base.data->seek(last + kNextFrame) || !base.data->write(none, sizeof none) ||
          !base.data->flush())
        squish_write_failed(run, base.data_path.c_str());
      repaired = true;
    }
  }

  const uint32_t messages = get32(base.header + kNumberOfMessages);
  uint64_t records = index_size / kIndexRecordSize;
  if (index_size % kIndexRecordSize != 0 || records > messages) {
    if (records > messages) records = messages;
    if (!base.index->truncate(records * kIndexRecordSize))
      squish_write_failed(run, base.index_path.c_str());
    repaired = true;
  }
  if (records < messages) {
    rebuild_index(run, base, records, messages, end);
    repaired = true;
  }
  return repaired;
}

}  // namespace

void check_base(Run& run, SquishBase& base) {
  uint64_t data_size = 0;
  uint64_t index_size = 0;
  if (!base.data->size(&data_size)) squish_write_failed(run, base.data_path.c_str());
  if (!base.index->size(&index_size)) squish_write_failed(run, base.index_path.c_str());

  const bool first_look = squish_state(run).checked.count(base.data_path) == 0;
  const uint32_t end_of_file = get32(base.header + kEndOfFile);
  const bool holds_frames = end_of_file > get32(base.header + kFirstFrame);
  uint64_t end = data_size;
  if (first_look && end_of_file >= kBaseHeaderSize && data_size > end_of_file) end = end_of_file;

  // Checked before anything is written: a link written there would
  // lengthen the file with garbage.
  const uint32_t last = get32(base.header + kLastFrame);
  if (end > UINT32_MAX ||
      (holds_frames && (last < kBaseHeaderSize || last + uint64_t{kFrameHeaderSize} > end)))
    bad_base(run, base);

  if (first_look) {
    if (!tail_is_sound(base, data_size, index_size)) bad_base(run, base);
    if (repair(run, base, data_size, index_size, end, holds_frames)) {
      log_text(run, ("Repaired " + base.data_path).c_str());
      if (!base.index->size(&index_size)) squish_write_failed(run, base.index_path.c_str());
    }
    squish_state(run).checked.insert(base.data_path);
  }
  base.data_end = static_cast<uint32_t>(end);
  base.index_end = index_size;
  if (!base.data->seek(end)) squish_write_failed(run, base.data_path.c_str());
  if (!base.index->seek(index_size)) squish_write_failed(run, base.index_path.c_str());
}

}  // namespace glomby

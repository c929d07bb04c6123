// A message is written frame first, then the link to it from the previous
// frame, then the base header, then the index record, so that what lies on
// disk is a complete base up to the message before at every moment; the
// first open of a base in a run repairs what an interrupted run left (see
// squish_base_check.cc). A failed write takes the base back to where it
// was before the message and ends the run: the bag stays, and the next run
// delivers the message again. The index is flushed with every record so
// that a failure always belongs to the message being written.
#include "gateway/squish/squish_writer.h"

#include <cstring>
#include <string>

#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "gateway/run/sync_point.h"
#include "gateway/squish/squish_base_check.h"
#include "gateway/squish/squish_records.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/little_endian.h"

namespace glomby {

using platform::get32;
using platform::put32;

namespace {

// Closes the streams of `base`, leaving its slot free; reports a failure
// when `report` is set.
void close_base(Run& run, SquishBase& base, bool report) {
  if (run.squish.current == &base) run.squish.current = nullptr;
  base.area = nullptr;
  std::unique_ptr<platform::Stream> data = std::move(base.data);
  std::unique_ptr<platform::Stream> index = std::move(base.index);
  if (data && !data->close() && report) squish_write_failed(run, base.data_path.c_str());
  if (index && !index->close() && report) squish_write_failed(run, base.index_path.c_str());
}

// A free slot, made while fewer than kOpenBasesMax exist, else the one of
// the least recently used base, closed.
SquishBase& free_slot(Run& run) {
  SquishState& sq = run.squish;
  SquishBase* oldest = nullptr;
  for (const std::unique_ptr<SquishBase>& slot : sq.bases) {
    if (!slot->data) return *slot;
    if (!oldest || slot->last_use < oldest->last_use) oldest = slot.get();
  }
  if (sq.bases.size() < kOpenBasesMax || !oldest) {
    sq.bases.push_back(std::make_unique<SquishBase>());
    return *sq.bases.back();
  }
  close_base(run, *oldest, true);
  return *oldest;
}

SquishBase& open_base(Run& run, const std::string& base_path) {
  SquishBase& base = free_slot(run);
  base.base_path = base_path;
  base.data_path = base_path + ".sqd";
  base.index_path = base_path + ".sqi";

  // Held here until both files are open: a wait for the index lets go of
  // every base in the slots (squish_close), this one's data file aside.
  std::unique_ptr<platform::Stream> data = open_or_create(run, base.data_path);
  note_output_file(run, base.data_path);
  if (data->read(base.header, kBaseHeaderSize) != kBaseHeaderSize) {
    build_new_base_header(base.header, base_path);
    if (!data->seek(0) || !data->write(base.header, kBaseHeaderSize) || !data->flush())
      squish_write_failed(run, base.data_path.c_str());
  }
  if (get32(base.header + kFirstFrame) == 0) put32(base.header + kFirstFrame, kBaseHeaderSize);

  std::unique_ptr<platform::Stream> index = open_or_create(run, base.index_path);
  note_output_file(run, base.index_path);
  base.data = std::move(data);
  base.index = std::move(index);
  check_base(run, base);
  return base;
}

// The open base of run.current_area, opened when there is none.
SquishBase& base_of_area(Run& run) {
  SquishState& sq = run.squish;
  const Area* area = run.current_area;
  if (sq.current && sq.current->area == area) return *sq.current;
  for (const std::unique_ptr<SquishBase>& slot : sq.bases)
    if (slot->data && slot->area == area) return *slot;
  // Two areas may share a base: it is found by its path.
  const std::string path = area->base_path.value_or("");
  for (const std::unique_ptr<SquishBase>& slot : sq.bases) {
    if (slot->data && slot->base_path == path) {
      slot->area = area;
      return *slot;
    }
  }
  SquishBase& base = open_base(run, path);
  base.area = area;
  return base;
}

// Puts the base back as it was before the message, as far as the files let
// us, and ends the run.
[[noreturn]] void undo_message(Run& run, SquishBase& base, const uint8_t before[kBaseHeaderSize],
                               bool linked, uint32_t previous, const std::string& failed_path) {
  memcpy(base.header, before, kBaseHeaderSize);
  platform::Stream& data = *base.data;
  if (data.discard_and_truncate(base.data_end)) {
    const uint8_t none[4] = {};
    if (!linked || (data.seek(previous + kNextFrame) && data.write(none, sizeof none)))
      data.seek(0) && data.write(base.header, kBaseHeaderSize) && data.flush();
  }
  base.index->discard_and_truncate(base.index_end);
  squish_write_failed(run, failed_path.c_str());
}

void append_message(Run& run, SquishBase& base) {
  const Message& m = run.message;
  uint8_t* h = base.header;

  const uint32_t number = get32(h + kHighestMessage) + 1;
  platform::console_printf("[%6u]\b\b\b\b\b\b\b\b", number);

  const uint32_t frame_at = base.data_end;
  const uint64_t new_end = uint64_t{frame_at} + kFrameImageSize + m.body_length + 1;
  if (new_end > UINT32_MAX) squish_write_failed(run, base.data_path.c_str());

  uint8_t before[kBaseHeaderSize];
  memcpy(before, h, kBaseHeaderSize);
  const uint32_t id = get32(h + kNextUniqueId);
  put32(h + kNextUniqueId, id + 1);
  put32(h + kHighestMessage, number);
  put32(h + kNumberOfMessages, number);
  const bool scanned =
      !((run.current_area->mode & kModeGateway) && run.config.settings.internotscanned);
  if (scanned) put32(h + kHighWaterMark, number);
  const bool linked = get32(h + kEndOfFile) > get32(h + kFirstFrame);
  const uint32_t previous = get32(h + kLastFrame);
  put32(h + kLastFrame, frame_at);
  put32(h + kEndOfFile, static_cast<uint32_t>(new_end));

  run.now_time = platform::clock_now();
  uint8_t image[kFrameImageSize];
  build_frame_image(image, m, previous, m.attributes | (scanned ? kScannedBit : 0), run.now_time);
  uint8_t record[kIndexRecordSize];
  build_index_record(record, frame_at, id, squish_hash(m.to_name));
  uint8_t link[4];
  put32(link, frame_at);

  note_output_written(run.sync);
  platform::Stream& data = *base.data;
  bool ok = data.seek(frame_at) && data.write(image, sizeof image) &&
            data.write(m.body, m.body_length + 1) &&
            (!linked || (data.seek(previous + kNextFrame) && data.write(link, sizeof link))) &&
            data.seek(0) && data.write(h, kBaseHeaderSize) && data.seek(new_end);
  if (!ok) undo_message(run, base, before, linked, previous, base.data_path);
  if (!base.index->write(record, sizeof record) || !base.index->flush())
    undo_message(run, base, before, linked, previous, base.index_path);

  base.data_end = static_cast<uint32_t>(new_end);
  base.index_end += kIndexRecordSize;
}

}  // namespace

void squish_write(Run& run) {
  SquishBase& base = base_of_area(run);
  base.last_use = ++run.squish.uses;
  run.squish.current = &base;
  append_message(run, base);
}

void squish_flush(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases) {
    if (base->data && !base->data->flush()) squish_write_failed(run, base->data_path.c_str());
    if (base->index && !base->index->flush()) squish_write_failed(run, base->index_path.c_str());
  }
}

void squish_close(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases) close_base(run, *base, true);
}

void squish_close_quietly(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases) close_base(run, *base, false);
}

}  // namespace glomby

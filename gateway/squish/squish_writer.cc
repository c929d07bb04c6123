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

void close_base(Run& run) {
  SquishState& sq = run.squish;
  sq.open_area = nullptr;
  if (sq.data) {
    bool ok = sq.data->close();
    sq.data.reset();
    if (!ok) squish_write_failed(run, sq.data_path.c_str());
  }
  if (sq.index) {
    bool ok = sq.index->close();
    sq.index.reset();
    if (!ok) squish_write_failed(run, sq.index_path.c_str());
  }
}

void open_base(Run& run) {
  SquishState& sq = run.squish;
  const Area& area = *run.current_area;
  close_base(run);
  const std::string base = area.base_path.value_or("");
  sq.data_path = base + ".sqd";
  sq.index_path = base + ".sqi";

  sq.data = open_or_create(run, sq.data_path);
  note_output_file(run, sq.data_path);
  if (sq.data->read(sq.header, kBaseHeaderSize) != kBaseHeaderSize) {
    build_new_base_header(sq.header, base);
    if (!sq.data->seek(0) || !sq.data->write(sq.header, kBaseHeaderSize) || !sq.data->flush())
      squish_write_failed(run, sq.data_path.c_str());
  }
  if (get32(sq.header + kFirstFrame) == 0) put32(sq.header + kFirstFrame, kBaseHeaderSize);

  sq.index = open_or_create(run, sq.index_path);
  note_output_file(run, sq.index_path);
  check_base(run);
  sq.open_area = &area;
}

// Puts the base back as it was before the message, as far as the files let
// us, and ends the run.
[[noreturn]] void undo_message(Run& run, const uint8_t before[kBaseHeaderSize], bool linked,
                               uint32_t previous, const std::string& failed_path) {
  SquishState& sq = run.squish;
  memcpy(sq.header, before, kBaseHeaderSize);
  platform::Stream& data = *sq.data;
  if (data.discard_and_truncate(sq.data_end)) {
    const uint8_t none[4] = {};
    if (!linked || (data.seek(previous + kNextFrame) && data.write(none, sizeof none)))
      data.seek(0) && data.write(sq.header, kBaseHeaderSize) && data.flush();
  }
  sq.index->discard_and_truncate(sq.index_end);
  squish_write_failed(run, failed_path.c_str());
}

void append_message(Run& run) {
  SquishState& sq = run.squish;
  const Message& m = run.message;
  uint8_t* h = sq.header;

  const uint32_t number = get32(h + kHighestMessage) + 1;
  platform::console_printf("[%6u]\b\b\b\b\b\b\b\b", number);

  const uint32_t frame_at = sq.data_end;
  const uint64_t new_end = uint64_t{frame_at} + kFrameImageSize + m.body_length + 1;
  if (new_end > UINT32_MAX) squish_write_failed(run, sq.data_path.c_str());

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
  platform::Stream& data = *sq.data;
  bool ok = data.seek(frame_at) && data.write(image, sizeof image) &&
            data.write(m.body, m.body_length + 1) &&
            (!linked || (data.seek(previous + kNextFrame) && data.write(link, sizeof link))) &&
            data.seek(0) && data.write(h, kBaseHeaderSize) && data.seek(new_end);
  if (!ok) undo_message(run, before, linked, previous, sq.data_path);
  if (!sq.index->write(record, sizeof record) || !sq.index->flush())
    undo_message(run, before, linked, previous, sq.index_path);

  sq.data_end = static_cast<uint32_t>(new_end);
  sq.index_end += kIndexRecordSize;
}

}  // namespace

void squish_write(Run& run) {
  if (!run.squish.data || run.squish.open_area != run.current_area) open_base(run);
  append_message(run);
}

void squish_close(Run& run) { close_base(run); }

void squish_flush(Run& run) {
  SquishState& sq = run.squish;
  if (sq.data && !sq.data->flush()) squish_write_failed(run, sq.data_path.c_str());
  if (sq.index && !sq.index->flush()) squish_write_failed(run, sq.index_path.c_str());
}

void squish_close_quietly(Run& run) {
  SquishState& sq = run.squish;
  if (sq.data) sq.data->close();
  if (sq.index) sq.index->close();
  sq.data.reset();
  sq.index.reset();
  sq.open_area = nullptr;
}

}  // namespace glomby

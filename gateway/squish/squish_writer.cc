// A message is gathered in memory: its frame appended to the base's data
// tail (the previous frame's next link set there too, when that frame is
// still gathered), its index record to the index tail, the header updated.
// A write-back puts the data tail at the end of the data file, then the
// link from the last written frame to the first gathered one, then the
// header, then the index tail, so that what lies on disk is a complete
// base up to its last write-back at every moment but inside one; the first
// open of a base in a run repairs what an interrupted write-back left (see
// squish_base_check.cc). A failed write-back takes the base back to its
// last write-back and ends the run: the bags stay, and the next run
// delivers their messages again.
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

void drop_gathered(SquishBase& base) {
  base.data_tail.clear();
  base.index_tail.clear();
  base.link_at = 0;
}

// Puts the base back as it was after its last write-back, as far as the
// files let us, and ends the run. The old header goes first: once it is
// back, whatever else stays behind is what the repair mends.
[[noreturn]] void undo_write_back(Run& run, SquishBase& base, const std::string& failed_path) {
  const std::string path = failed_path;
  memcpy(base.header, base.written_header, kBaseHeaderSize);
  base.data_end = base.written_data_end;
  base.index_end = base.written_index_end;
  platform::Stream& data = *base.data;
  if (data.write_at(0, base.header, kBaseHeaderSize)) {
    const uint8_t none[4] = {};
    if (base.link_at) data.write_at(base.link_at, none, sizeof none);
    data.discard_and_truncate(base.written_data_end);
  }
  base.index->discard_and_truncate(base.written_index_end);
  drop_gathered(base);
  squish_write_failed(run, path.c_str());
}

// Writes back what `base` has gathered.
void write_back(Run& run, SquishBase& base) {
  if (base.data_tail.empty()) return;
  platform::Stream& data = *base.data;
  uint8_t link[4];
  put32(link, base.link_to);
  if (!data.write_at(base.written_data_end, base.data_tail.data(), base.data_tail.size()) ||
      (base.link_at && !data.write_at(base.link_at, link, sizeof link)) ||
      !data.write_at(0, base.header, kBaseHeaderSize))
    undo_write_back(run, base, base.data_path);
  if (!base.index->write_at(base.written_index_end, base.index_tail.data(),
                            base.index_tail.size()))
    undo_write_back(run, base, base.index_path);
  memcpy(base.written_header, base.header, kBaseHeaderSize);
  base.written_data_end = base.data_end;
  base.written_index_end = base.index_end;
  drop_gathered(base);
}

// Closes the streams of `base`, leaving its slot free; writes back what
// it gathered and reports a failure when `report` is set, else drops it.
void close_base(Run& run, SquishBase& base, bool report) {
  if (report && base.data) write_back(run, base);
  drop_gathered(base);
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
    SquishBase& slot = *sq.bases.back();
    // Room for a full tail and the index records of its smallest frames.
    slot.data_tail.reserve(kTailBound);
    slot.index_tail.reserve(kTailBound / (kFrameImageSize + 1) * kIndexRecordSize +
                            kIndexRecordSize);
    return slot;
  }
  close_base(run, *oldest, true);
  return *oldest;
}

SquishBase& open_base(Run& run, const std::string& base_path) {
  SquishBase& base = free_slot(run);
  drop_gathered(base);
  base.base_path = base_path;
  base.data_path = base_path + ".sqd";
  base.index_path = base_path + ".sqi";

  // Held here until both files are open: a wait for the index lets go of
  // every base in the slots (squish_close), this one's data file aside.
  std::unique_ptr<platform::Stream> data = open_or_create(run, base.data_path);
  note_output_file(run, base.data_path);
  if (data->read_at(0, base.header, kBaseHeaderSize) != kBaseHeaderSize) {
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
  memcpy(base.written_header, base.header, kBaseHeaderSize);
  base.written_data_end = base.data_end;
  base.written_index_end = base.index_end;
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

// "[%6u]" and eight backspaces, built by hand: this runs for every message.
void show_number(uint32_t number) {
  char text[24];
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  size_t length = 0;
  text[length++] = '[';
  for (int pad = n; pad < 6; ++pad) text[length++] = ' ';
  while (n > 0) text[length++] = digits[--n];
  text[length++] = ']';
  for (int i = 0; i < 8; ++i) text[length++] = '\b';
  platform::console_write(text, length);
}

void append_message(Run& run, SquishBase& base) {
  const Message& m = run.message;
  uint8_t* h = base.header;

  const uint32_t number = get32(h + kHighestMessage) + 1;
  show_number(number);

  const size_t frame_size = size_t{kFrameImageSize} + m.body_length + 1;
  if (!base.data_tail.empty() && base.data_tail.size() + frame_size > kTailBound)
    write_back(run, base);

  const uint32_t frame_at = base.data_end;
  const uint64_t new_end = uint64_t{frame_at} + frame_size;
  if (new_end > UINT32_MAX) squish_write_failed(run, base.data_path.c_str());

  const uint32_t id = get32(h + kNextUniqueId);
  const bool scanned =
      !((run.current_area->mode & kModeGateway) && run.config.settings.internotscanned);
  const bool linked = get32(h + kEndOfFile) > get32(h + kFirstFrame);
  const uint32_t previous = get32(h + kLastFrame);

  run.now_time = platform::clock_now();
  uint8_t image[kFrameImageSize];
  build_frame_image(image, m, previous, m.attributes | (scanned ? kScannedBit : 0), run.now_time);
  uint8_t record[kIndexRecordSize];
  build_index_record(record, frame_at, id, squish_hash(m.to_name));

  note_output_written(run.sync);
  if (linked) {
    if (previous >= base.written_data_end) {
      put32(base.data_tail.data() + (previous - base.written_data_end) + kNextFrame, frame_at);
    } else {
      base.link_at = previous + kNextFrame;
      base.link_to = frame_at;
    }
  }
  base.data_tail.insert(base.data_tail.end(), image, image + sizeof image);
  const uint8_t* body = reinterpret_cast<const uint8_t*>(m.body);
  base.data_tail.insert(base.data_tail.end(), body, body + m.body_length + 1);
  base.index_tail.insert(base.index_tail.end(), record, record + sizeof record);

  put32(h + kNextUniqueId, id + 1);
  put32(h + kHighestMessage, number);
  put32(h + kNumberOfMessages, number);
  if (scanned) put32(h + kHighWaterMark, number);
  put32(h + kLastFrame, frame_at);
  put32(h + kEndOfFile, static_cast<uint32_t>(new_end));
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
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases)
    if (base->data) write_back(run, *base);
}

void squish_close(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases) close_base(run, *base, true);
}

void squish_close_quietly(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : run.squish.bases) close_base(run, *base, false);
}

}  // namespace glomby

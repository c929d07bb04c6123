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
#include <unistd.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "gateway/run/sync_point.h"
#include "gateway/squish/squish_base_check.h"
#include "gateway/squish/squish_records.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/decimal.h"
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

// One write-back as the write-behind thread does it: what a base gathered,
// where it goes, and the base as it lay on disk before, to go back to.
// When the base is closed after it, the job holds the streams and closes
// them; else the streams stay the base's, which touches them no more until
// the job has run.
struct WriteBack {
  platform::Stream* data = nullptr;
  platform::Stream* index = nullptr;
  std::shared_ptr<platform::Stream> closing_data;
  std::shared_ptr<platform::Stream> closing_index;
  std::string data_path;
  std::string index_path;
  std::vector<uint8_t> data_tail;
  std::vector<uint8_t> index_tail;
  uint32_t data_at = 0;   // the end of the frames on disk
  uint64_t index_at = 0;  // the end of the index on disk
  uint32_t link_at = 0;   // see SquishBase
  uint32_t link_to = 0;
  uint8_t header[kBaseHeaderSize] = {};
  uint8_t old_header[kBaseHeaderSize] = {};
};

// Puts the base back as it was before the write-back, as far as the files
// let us. The old header goes first: once it is back, whatever else stays
// behind is what the repair mends.
void undo_write_back(WriteBack& wb) {
  if (wb.data->write_at(0, wb.old_header, kBaseHeaderSize)) {
    const uint8_t none[4] = {};
    if (wb.link_at) wb.data->write_at(wb.link_at, none, sizeof none);
    wb.data->discard_and_truncate(wb.data_at);
  }
  wb.index->discard_and_truncate(wb.index_at);
}

bool close_streams(WriteBack& wb, std::string& failed_path) {
  bool ok = true;
  if (wb.closing_data && !wb.closing_data->close()) {
    failed_path = wb.data_path;
    ok = false;
  }
  if (wb.closing_index && !wb.closing_index->close() && ok) {
    failed_path = wb.index_path;
    ok = false;
  }
  wb.closing_data.reset();
  wb.closing_index.reset();
  return ok;
}

// The frames, the link to the first of them, the header, the index.
bool perform_write_back(WriteBack& wb, std::string& failed_path) {
  if (!wb.data_tail.empty()) {
    uint8_t link[4];
    put32(link, wb.link_to);
    const std::string* failed = nullptr;
    if (!wb.data->write_at(wb.data_at, wb.data_tail.data(), wb.data_tail.size()) ||
        (wb.link_at && !wb.data->write_at(wb.link_at, link, sizeof link)) ||
        !wb.data->write_at(0, wb.header, kBaseHeaderSize))
      failed = &wb.data_path;
    else if (!wb.index->write_at(wb.index_at, wb.index_tail.data(), wb.index_tail.size()))
      failed = &wb.index_path;
    if (failed) {
      failed_path = *failed;
      undo_write_back(wb);
      std::string close_failure;  // the write failure is the one named
      close_streams(wb, close_failure);
      return false;
    }
  }
  return close_streams(wb, failed_path);
}

// Ends the run when a write-back handed over earlier has failed (it has
// put its base back already), after waiting for the jobs up to `up_to`
// (0: none).
void check_write_behind(Run& run, uint64_t up_to = 0) {
  platform::WriteBehind& behind = run.behind;
  if (up_to != 0 ? !behind.wait_for(up_to) : !behind.failed_path().empty())
    squish_write_failed(run, behind.failed_path().c_str());
}

// What the journal needs to undo the write-back of what `base` gathered.
OutputMark mark_of(const SquishBase& base) {
  OutputMark mark;
  mark.kind = OutputKind::squish_base;
  mark.path = base.data_path;
  mark.index_path = base.index_path;
  mark.data = {base.data_device, base.data_inode, base.written_data_end, base.data_end};
  mark.index = {base.index_device, base.index_inode, base.written_index_end, base.index_end};
  mark.head_before.assign(base.written_header, base.written_header + kBaseHeaderSize);
  mark.head_after.assign(base.header, base.header + kBaseHeaderSize);
  return mark;
}

bool identify(platform::Stream& stream, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (fstat(stream.fd(), &st) != 0) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// Hands what `base` has gathered over to the write-behind; with `close`,
// its streams too, which leaves the slot free.
void write_back(Run& run, SquishBase& base, bool close = false) {
  if (base.data_tail.empty() && !close) return;
  check_write_behind(run);
  if (!base.data_tail.empty()) journal_write_back(run, mark_of(base));
  auto wb = std::make_shared<WriteBack>();
  wb->data = base.data.get();
  wb->index = base.index.get();
  wb->data_path = base.data_path;
  wb->index_path = base.index_path;
  wb->data_at = base.written_data_end;
  wb->index_at = base.written_index_end;
  wb->link_at = base.link_at;
  wb->link_to = base.link_to;
  memcpy(wb->header, base.header, kBaseHeaderSize);
  memcpy(wb->old_header, base.written_header, kBaseHeaderSize);
  if (!base.data_tail.empty()) {
    wb->data_tail.swap(base.data_tail);
    wb->index_tail.swap(base.index_tail);
  }
  if (close) {
    wb->closing_data = std::shared_ptr<platform::Stream>(std::move(base.data));
    wb->closing_index = std::shared_ptr<platform::Stream>(std::move(base.index));
  }
  platform::WriteJob job;
  job.bytes = wb->data_tail.size() + wb->index_tail.size();
  job.run = [wb](std::string& failed_path) { return perform_write_back(*wb, failed_path); };
  job.skip = [wb] {
    wb->closing_data.reset();
    wb->closing_index.reset();
  };
  const uint64_t number = run.behind.submit(std::move(job));
  if (close) squish_state(run).closing[base.base_path] = number;

  memcpy(base.written_header, base.header, kBaseHeaderSize);
  base.written_data_end = base.data_end;
  base.written_index_end = base.index_end;
  drop_gathered(base);
}

// Closes `base`, leaving its slot free; writes back what it gathered when
// `report` is set (a failure then ends the run, maybe later), else drops it.
void close_base(Run& run, SquishBase& base, bool report) {
  if (report && base.data) write_back(run, base, true);
  drop_gathered(base);
  if (squish_state(run).current == &base) squish_state(run).current = nullptr;
  base.area = nullptr;
  base.data.reset();
  base.index.reset();
}

// A free slot, made while fewer than the run's budget exist, else the one of
// the least recently used base, closed.
SquishBase& free_slot(Run& run) {
  SquishState& sq = squish_state(run);
  SquishBase* oldest = nullptr;
  for (const std::unique_ptr<SquishBase>& slot : sq.bases) {
    if (!slot->data) return *slot;
    if (!oldest || slot->last_use < oldest->last_use) oldest = slot.get();
  }
  if (sq.bases.size() < run.files.bases || !oldest) {
    sq.bases.push_back(std::make_unique<SquishBase>());
    return *sq.bases.back();
  }
  close_base(run, *oldest, true);
  return *oldest;
}

// A data file that the open of a base found empty (made by it) is removed
// again when the run stops before the base is whole, its header written
// and its index open: a data file with a cut header or without an index
// is no base, and Squish programs would take it for one.
struct UnmadeBase {
  const std::string* data_path = nullptr;
  ~UnmadeBase() {
    if (data_path) unlink(data_path->c_str());
  }
};

SquishBase& open_base(Run& run, const std::string& base_path) {
  SquishBase& base = free_slot(run);
  drop_gathered(base);
  base.base_path = base_path;
  base.data_path = base_path + ".sqd";
  base.index_path = base_path + ".sqi";

  // A base closed a moment ago may still be written, and hold its lock.
  auto closing = squish_state(run).closing.find(base_path);
  if (closing != squish_state(run).closing.end()) {
    check_write_behind(run, closing->second);
    squish_state(run).closing.erase(closing);
  }

  // Held here until both files are open: a wait for the index lets go of
  // every base in the slots (squish_close), this one's data file aside.
  std::unique_ptr<platform::Stream> data = open_or_create(run, base.data_path);
  note_output_file(run, base.data_path);
  uint64_t old_size = 0;
  UnmadeBase unmade;
  if (data->size(&old_size) && old_size == 0) unmade.data_path = &base.data_path;
  if (data->read_at(0, base.header, kBaseHeaderSize) != kBaseHeaderSize) {
    build_new_base_header(base.header, base_path);
    if (!data->seek(0) || !data->write(base.header, kBaseHeaderSize) || !data->flush())
      squish_write_failed(run, base.data_path.c_str());
  }
  if (get32(base.header + kFirstFrame) == 0) put32(base.header + kFirstFrame, kBaseHeaderSize);

  std::unique_ptr<platform::Stream> index = open_or_create(run, base.index_path);
  note_output_file(run, base.index_path);
  unmade.data_path = nullptr;
  if (!identify(*data, &base.data_device, &base.data_inode))
    squish_write_failed(run, base.data_path.c_str());
  if (!identify(*index, &base.index_device, &base.index_inode))
    squish_write_failed(run, base.index_path.c_str());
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
  SquishState& sq = squish_state(run);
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
  size_t length = 0;
  text[length++] = '[';
  for (size_t pad = platform::decimal_length(number); pad < 6; ++pad) text[length++] = ' ';
  length += platform::put_decimal(text + length, number);
  text[length++] = ']';
  for (int i = 0; i < 8; ++i) text[length++] = '\b';
  platform::console_write(text, length);
}

void append_message(Run& run, SquishBase& base) {
  const Message& m = run.message;
  uint8_t* h = base.header;

  const uint32_t number = get32(h + kHighestMessage) + 1;
  show_number(number);

  const size_t frame_size = size_t{kFrameImageSize} + stored_text_length(m) + 1;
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
  if (base.data_tail.capacity() == 0) {
    // Room for a full tail and the index records of its smallest frames,
    // made when a message comes (a tail handed to the write-behind takes
    // its memory with it).
    base.data_tail.reserve(kTailBound);
    base.index_tail.reserve(kTailBound / (kFrameImageSize + 1) * kIndexRecordSize +
                            kIndexRecordSize);
  }
  if (linked) {
    if (previous >= base.written_data_end) {
      put32(base.data_tail.data() + (previous - base.written_data_end) + kNextFrame, frame_at);
    } else {
      base.link_at = previous + kNextFrame;
      base.link_to = frame_at;
    }
  }
  base.data_tail.insert(base.data_tail.end(), image, image + sizeof image);
  // The text: kludge lines of our own, the body, the Origin lines, its zero.
  auto add_text = [&base](const char* text, size_t length) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    base.data_tail.insert(base.data_tail.end(), bytes, bytes + length);
  };
  add_text(m.kludges, m.kludges_length);
  add_text(m.body, m.body_length);
  add_text(m.origin_lines, m.origin_length);
  base.data_tail.push_back(0);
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

SquishState& squish_state(Run& run) {
  if (!run.squish_bases) run.squish_bases = std::make_unique<SquishBases>();
  return static_cast<SquishBases&>(*run.squish_bases).state;
}

void SquishBases::write_back(Run& run) { squish_flush(run); }
void SquishBases::let_go(Run& run) { squish_close(run); }
void SquishBases::drop(Run& run) { squish_close_quietly(run); }

void squish_write(Run& run) {
  SquishBase& base = base_of_area(run);
  base.last_use = ++squish_state(run).uses;
  squish_state(run).current = &base;
  append_message(run, base);
}

void squish_flush(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : squish_state(run).bases)
    if (base->data) write_back(run, *base);
}

void squish_close(Run& run) {
  for (const std::unique_ptr<SquishBase>& base : squish_state(run).bases) close_base(run, *base, true);
  check_write_behind(run, run.behind.submitted());
  squish_state(run).closing.clear();
}

void squish_close_quietly(Run& run) {
  run.behind.stop();
  for (const std::unique_ptr<SquishBase>& base : squish_state(run).bases) close_base(run, *base, false);
}

}  // namespace glomby

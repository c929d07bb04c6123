// A message is gathered in memory: its frame image and text appended to
// its base's gathered bytes, with no links, number or unique id yet, since
// those depend on the base as it lies on disk when it is opened. A write
// back opens the base, reads its header, looks it over, sets the links and
// numbers of the gathered frames and builds their index records, and then
// the write-behind puts the frames at the end of the data file, the link
// from the last written frame to the first new one, the header and the
// index records, in this order, and closes the base. So what lies on disk
// is a complete base up to its last write-back at every moment but inside
// one; the first open of a base in a run repairs what an interrupted write
// back left (see squish_base_check.cc). A failed write-back takes the base
// back to where it was and ends the run: the bags stay, and the next run
// delivers their messages again.
#include "gateway/squish/squish_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
#include "platform/file_identity.h"
#include "platform/directory.h"
#include "platform/little_endian.h"

namespace glomby {

using platform::get32;
using platform::put32;

// One write-back as the write-behind thread does it: the frames and index
// records, where they go, the base as it lay on disk before, to go back
// to, and the base's streams, which the job closes.
struct WriteBack {
  std::unique_ptr<platform::Stream> data;
  std::unique_ptr<platform::Stream> index;
  std::string base_path;
  std::string data_path;
  std::string index_path;
  FrameBlocks data_tail;
  std::vector<uint8_t> index_tail;
  uint32_t data_at = 0;   // the end of the frames on disk
  uint64_t index_at = 0;  // the end of the index on disk
  // The next link of the last frame on disk, to point at the first new
  // frame (0: none to write).
  uint32_t link_at = 0;
  uint32_t link_to = 0;
  uint8_t header[kBaseHeaderSize] = {};
  uint8_t old_header[kBaseHeaderSize] = {};
};

namespace {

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
  if (wb.data && !wb.data->close()) {
    failed_path = wb.data_path;
    ok = false;
  }
  if (wb.index && !wb.index->close() && ok) {
    failed_path = wb.index_path;
    ok = false;
  }
  wb.data.reset();
  wb.index.reset();
  return ok;
}

// The frames, the link to the first of them, the header, the index; then
// the close.
bool perform_write_back(WriteBack& wb, std::string& failed_path) {
  uint8_t link[4];
  put32(link, wb.link_to);
  const std::string* failed = nullptr;
  if (!wb.data_tail.write_at(*wb.data, wb.data_at) ||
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

void submit_prepared(Run& run);

// Every base's write-backs go in one lane of the write-behind, one after
// another: once one has failed, those handed over after it must not begin,
// so that their bases stay as they were even where the journal cannot be
// written to roll them back (a full disk meets both). Bases written at once
// could not keep that.
constexpr uint64_t kBasesLane = 1;

// Makes room for one more open base and waits until an earlier write-back
// of `base_path`, which holds its lock, has closed it. When the bases open
// and queued reach the budget, the ready ones are handed over and the
// queue drains to half, so that the next ones are made ready together.
void wait_for_room(Run& run, const std::string& base_path) {
  SquishState& sq = squish_state(run);
  auto last = sq.last_job.find(base_path);
  if (last != sq.last_job.end()) {
    check_write_behind(run, last->second);
    sq.last_job.erase(last);
  }
  const size_t most = run.files.bases;
  if (sq.queued.size() + sq.prepared.size() >= most) {
    submit_prepared(run);
    while (sq.queued.size() > most / 2) {
      check_write_behind(run, sq.queued.front());
      sq.queued.pop_front();
    }
  }
  while (!sq.queued.empty() && run.behind.done(sq.queued.front())) {
    check_write_behind(run, sq.queued.front());
    sq.queued.pop_front();
  }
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

// A file of a base: as opened ahead, or opened (or created) here.
std::unique_ptr<platform::Stream> open_base_file(Run& run, const std::string& path) {
  const int fd = squish_state(run).ahead.take(path);
  if (fd >= 0) return std::make_unique<platform::Stream>(fd, false);
  return open_or_create(run, path);
}

// Opens (or creates) the base and reads its header; looks it over.
void open_base(Run& run, SquishBase& base) {
  base.data_path = base.base_path + ".sqd";
  base.index_path = base.base_path + ".sqi";
  // Held here until both files are open: a wait for the index lets go of
  // the bases queued for writing, this one's data file aside.
  std::unique_ptr<platform::Stream> data = open_base_file(run, base.data_path);
  note_output_file(run, base.data_path);
  uint64_t old_size = 0;
  UnmadeBase unmade;
  if (data->size(&old_size) && old_size == 0) unmade.data_path = &base.data_path;
  if (data->read_at(0, base.header, kBaseHeaderSize) != kBaseHeaderSize) {
    build_new_base_header(base.header, base.base_path);
    if (!data->seek(0) || !data->write(base.header, kBaseHeaderSize) || !data->flush())
      squish_write_failed(run, base.data_path.c_str());
  }
  if (get32(base.header + kFirstFrame) == 0) put32(base.header + kFirstFrame, kBaseHeaderSize);
  std::unique_ptr<platform::Stream> index = open_base_file(run, base.index_path);
  note_output_file(run, base.index_path);
  unmade.data_path = nullptr;
  platform::FileMaker& maker = squish_state(run).maker;
  maker.taken(base.data_path);
  maker.taken(base.index_path);
  base.data = std::move(data);
  base.index = std::move(index);
  check_base(run, base);
}

// Numbers the gathered messages after what `base` holds, links their
// frames to the chain, and makes their index records; updates the header.
void place_messages(Run& run, SquishBase& base, GatheredBase& g, WriteBack& wb) {
  uint8_t* h = base.header;
  const uint64_t new_end = uint64_t{base.data_end} + g.frames.size();
  if (new_end > UINT32_MAX) squish_write_failed(run, base.data_path.c_str());
  wb.index_tail.resize(g.messages.size() * kIndexRecordSize);
  uint8_t* record = wb.index_tail.data();
  for (const GatheredMessage& m : g.messages) {
    const uint32_t frame_at = base.data_end + m.at;
    const uint32_t previous = get32(h + kLastFrame);
    const bool linked = get32(h + kEndOfFile) > get32(h + kFirstFrame);
    put32(m.frame + kPreviousFrame, previous);
    if (linked) {
      if (previous >= base.data_end) {  // the message gathered before this one
        put32((&m)[-1].frame + kNextFrame, frame_at);
      } else {
        wb.link_at = previous + kNextFrame;
        wb.link_to = frame_at;
      }
    }
    const uint32_t id = get32(h + kNextUniqueId);
    const uint32_t number = get32(h + kHighestMessage) + 1;
    build_index_record(record, frame_at, id, m.to_hash);
    record += kIndexRecordSize;
    put32(h + kNextUniqueId, id + 1);
    put32(h + kHighestMessage, number);
    put32(h + kNumberOfMessages, number);
    if (m.scanned) put32(h + kHighWaterMark, number);
    put32(h + kLastFrame, frame_at);
    const size_t next = &m == &g.messages.back() ? g.frames.size() : (&m)[1].at;
    put32(h + kEndOfFile, base.data_end + static_cast<uint32_t>(next));
  }
}

bool identify(platform::Stream& stream, FileMark* file) {
  platform::FileIdentity id;
  if (!platform::identify(stream.fd(), &id)) return false;
  file->device = id.device;
  file->inode = id.inode;
  file->born = id.born;
  return true;
}

// What the journal needs to undo the write-back `wb`.
OutputMark mark_of(Run& run, const WriteBack& wb) {
  OutputMark mark;
  mark.kind = OutputKind::squish_base;
  mark.path = wb.data_path;
  mark.index_path = wb.index_path;
  if (!identify(*wb.data, &mark.data)) squish_write_failed(run, wb.data_path.c_str());
  if (!identify(*wb.index, &mark.index)) squish_write_failed(run, wb.index_path.c_str());
  mark.data.before = wb.data_at;
  mark.data.after = wb.data_at + wb.data_tail.size();
  mark.index.before = wb.index_at;
  mark.index.after = wb.index_at + wb.index_tail.size();
  mark.head_before.assign(wb.old_header, wb.old_header + kBaseHeaderSize);
  mark.head_after.assign(wb.header, wb.header + kBaseHeaderSize);
  return mark;
}

// Lets go of the memory of what `g` gathered (its frames may have moved
// into a write-back already).
void forget_gathered(SquishState& sq, GatheredBase& g) {
  g.frames.clear();
  std::vector<GatheredMessage>().swap(g.messages);
  sq.gathered -= g.held;
  g.held = 0;
}

// Opens the base and places what it gathered, ready to be handed over.
void prepare_write_back(Run& run, GatheredBase& g) {
  if (g.messages.empty()) return;
  check_write_behind(run);
  wait_for_room(run, g.base_path);

  SquishState& sq = squish_state(run);
  SquishBase base;
  base.base_path = g.base_path;
  sq.writing = &g;
  open_base(run, base);
  auto wb = std::make_shared<WriteBack>();
  memcpy(wb->old_header, base.header, kBaseHeaderSize);
  place_messages(run, base, g, *wb);
  sq.writing = nullptr;
  memcpy(wb->header, base.header, kBaseHeaderSize);
  wb->data_at = base.data_end;
  wb->index_at = base.index_end;
  wb->base_path = g.base_path;
  wb->data_path = base.data_path;
  wb->index_path = base.index_path;
  wb->data = std::move(base.data);
  wb->index = std::move(base.index);
  wb->data_tail = std::move(g.frames);
  g.frames.clear();

  g.known_highest = get32(wb->header + kHighestMessage);
  forget_gathered(sq, g);
  sq.prepared.push_back(std::move(wb));
}

// Hands the ready write-backs to the write-behind, their marks first.
void submit_prepared(Run& run) {
  SquishState& sq = squish_state(run);
  std::vector<std::shared_ptr<WriteBack>> ready;
  ready.swap(sq.prepared);
  for (const std::shared_ptr<WriteBack>& wb : ready) journal_write_back(run, mark_of(run, *wb));
  for (std::shared_ptr<WriteBack>& wb : ready) {
    platform::WriteJob job;
    job.bytes = wb->data_tail.size() + wb->index_tail.size();
    job.lane = kBasesLane;
    job.run = [wb](std::string& failed_path) { return perform_write_back(*wb, failed_path); };
    job.skip = [wb] {
      wb->data.reset();
      wb->index.reset();
    };
    const uint64_t number = run.behind.submit(std::move(job));
    sq.queued.push_back(number);
    sq.last_job[wb->base_path] = number;
  }
}

// A write-back that stopped the run while its base was opened (held by
// another program, bad, on a missing directory) is given up when the stop
// writes back the rest: its messages are dropped, and the bags they came
// from are kept for the next run, from the bag of the first of them on; of
// the bag in hand, only what was read before that message counts.
void give_up_write_back(Run& run) {
  SquishState& sq = squish_state(run);
  GatheredBase& g = *sq.writing;
  sq.writing = nullptr;
  SyncState& sync = run.sync;
  if (g.first_bag < sync.keep_from) sync.keep_from = g.first_bag;
  BagPosition& at = run.bag_position;
  at.given_up = g.base_path + ".sqd";
  at.given_up_article = at.article;
  at.given_up_parts = at.parts;
  if (at.in_hand && sync.bags_done + 1 >= g.first_bag) {
    const bool same_bag = sync.bags_done + 1 == g.first_bag;
    at.article = same_bag ? g.first_article : 0;
    at.parts = same_bag ? g.first_parts : 0;
  }
  run.total_imported -= static_cast<uint32_t>(g.messages.size());  // not delivered after all
  forget_gathered(sq, g);
}

// Begins opening the files of the bases in `due` (in this order, as their
// write-backs will be made ready) ahead of their turn. Only with the full
// budget of bases: under a small limit of open files there is no
// descriptor to spare for files held ahead.
void open_ahead(Run& run, const std::vector<GatheredBase*>& due) {
  if (run.files.bases < kQueuedBasesMax || due.size() < 2) return;
  std::vector<std::string> paths;
  paths.reserve(due.size() * 2);
  for (const GatheredBase* g : due) {
    if (g->messages.empty()) continue;
    paths.push_back(g->base_path + ".sqd");
    paths.push_back(g->base_path + ".sqi");
  }
  platform::OpenMode mode;
  mode.read = mode.write = true;
  squish_state(run).ahead.begin(std::move(paths), mode, kFilesOpenedAhead);
}

// Past the budget: the bases that gathered most go first, until half of
// it is left.
void write_back_largest(Run& run) {
  SquishState& sq = squish_state(run);
  std::vector<GatheredBase*> largest;
  for (GatheredBase* g : sq.order)
    if (!g->messages.empty()) largest.push_back(g);
  std::sort(largest.begin(), largest.end(), [](const GatheredBase* a, const GatheredBase* b) {
    return a->frames.size() > b->frames.size();
  });
  size_t left = sq.gathered;
  std::vector<GatheredBase*> due;
  for (GatheredBase* g : largest) {
    if (left <= kGatherBudget / 2) break;
    due.push_back(g);
    left -= std::min(left, g->held);
  }
  open_ahead(run, due);
  for (GatheredBase* g : due) prepare_write_back(run, *g);
  sq.ahead.drop();
  submit_prepared(run);
}

// The gathered base of run.current_area, made when it has none.
GatheredBase& gathered_of_area(Run& run) {
  SquishState& sq = squish_state(run);
  const Area* area = run.current_area;
  auto known = sq.of_area.find(area);
  if (known != sq.of_area.end()) return *known->second;
  // Two areas may share a base: it is found by its path, in one spelling
  // (two of one file would each lock the other out).
  const std::string path = area->base_path.value_or("");
  std::unique_ptr<GatheredBase>& slot = sq.bases[platform::canonical_path(path, &sq.real_directories)];
  if (!slot) {
    slot = std::make_unique<GatheredBase>();
    slot->base_path = path;
    // Not under a small limit of open files, whose budget has no
    // descriptor to spare for the maker.
    if (run.files.bases >= kQueuedBasesMax) {
      sq.maker.make(path + ".sqd");
      sq.maker.make(path + ".sqi");
    }
  }
  sq.of_area[area] = slot.get();
  return *slot;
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

}  // namespace

SquishState& squish_state(Run& run) {
  if (!run.squish_bases) run.squish_bases = std::make_unique<SquishBases>();
  return static_cast<SquishBases&>(*run.squish_bases).state;
}

void SquishBases::write_back(Run& run) { squish_flush(run); }
void SquishBases::let_go(Run& run) { squish_close(run); }
void SquishBases::drop(Run& run) { squish_close_quietly(run); }

void squish_write(Run& run) {
  SquishState& sq = squish_state(run);
  GatheredBase& g = gathered_of_area(run);
  // Left in the base by a crashed run, and kept there (commit.h).
  if (!run.commit.skips.empty() && delivery_skipped(run, g.base_path + ".sqd")) return;
  const Message& m = run.message;
  // As far as this run knows the base: from 1 before its first write-back.
  show_number(g.known_highest + static_cast<uint32_t>(g.messages.size()) + 1);

  const size_t frame_size = size_t{kFrameImageSize} + stored_text_length(m) + 1;
  if (g.frames.size() + frame_size > UINT32_MAX) squish_write_failed(run, g.base_path.c_str());
  const bool scanned =
      !((run.current_area->mode & kModeGateway) && run.config.settings.internotscanned);
  run.now_time = platform::clock_now();
  uint8_t image[kFrameImageSize];
  build_frame_image(image, m, 0, m.attributes | (scanned ? kScannedBit : 0), run.now_time);

  note_output_written(run.sync);
  if (g.messages.empty()) {
    g.first_bag = run.sync.bags_done + 1;
    g.first_article = run.bag_position.article;
    g.first_parts = run.bag_position.parts;
  }
  uint8_t* to = g.frames.append(frame_size);
  g.messages.push_back({to, static_cast<uint32_t>(g.frames.size() - frame_size),
                        squish_hash(m.to_name), scanned});
  // The text: kludge lines of our own, the body, the Origin lines, its zero.
  auto add = [&to](const void* bytes, size_t length) {
    if (length) memcpy(to, bytes, length);
    to += length;
  };
  add(image, sizeof image);
  add(m.kludges, m.kludges_length);
  add(m.body, m.body_length);
  add(m.origin_lines, m.origin_length);
  *to = 0;
  if (!g.listed) {
    sq.order.push_back(&g);
    g.listed = true;
  }
  const size_t held = g.frames.allocated() + g.messages.capacity() * sizeof(GatheredMessage);
  sq.gathered += held - g.held;
  g.held = held;
  if (sq.gathered > kGatherBudget) write_back_largest(run);
}

void squish_flush(Run& run) {
  SquishState& sq = squish_state(run);
  if (sq.writing) give_up_write_back(run);
  open_ahead(run, sq.order);
  // By index: a retry wait on the way lets go of the queued bases, and
  // nothing is gathered meanwhile.
  for (size_t i = 0; i < sq.order.size(); ++i) {
    prepare_write_back(run, *sq.order[i]);
    sq.order[i]->listed = false;
  }
  sq.order.clear();
  sq.ahead.drop();
  submit_prepared(run);
}

void squish_close(Run& run) {
  SquishState& sq = squish_state(run);
  sq.ahead.drop();
  submit_prepared(run);
  check_write_behind(run, run.behind.submitted());
  sq.queued.clear();
  sq.last_job.clear();
}

void squish_close_quietly(Run& run) {
  SquishState& sq = squish_state(run);
  sq.ahead.drop();
  run.behind.stop();
  // Made for bases that the run never came to open: no base is left that
  // the run would not have made itself.
  for (const std::string& path : sq.maker.stop()) platform::remove_if_unused(path);
  for (GatheredBase* g : sq.order) {
    forget_gathered(sq, *g);
    g->listed = false;
  }
  sq.order.clear();
  sq.writing = nullptr;
  sq.prepared.clear();  // closed unwritten
  sq.queued.clear();
  sq.last_job.clear();
}

}  // namespace glomby

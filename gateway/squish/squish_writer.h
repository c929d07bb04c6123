// Squish message bases: appends each message of a Squish area to the
// area's data file (".sqd") and index (".sqi"). Messages are gathered in
// memory per base between two sync points, and each base that received
// any is opened, locked, written and closed once at the sync point: a bag
// is deleted only after a sync point, so a message need not reach the
// disk before then, and a feed that spreads its articles over thousands
// of areas costs one open per base and window, not one per switch. When
// all that is gathered passes kGatherBudget, the bases that gathered most
// are written back early. The write-backs run on the run's write-behind
// (platform/write_behind.h), one after another, while the run reads on; the
// job closes the base, so at most a few bases are open at any time, and a
// failed write-back ends the run at the next write-back, sync point or
// let-go. The files of a base are made on a thread of their own from its
// first message in the run on (platform/file_maker.h): making a file costs
// many times what opening it does, and a run over thousands of new bases
// would pay that in its own thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/run/file_budget.h"
#include "gateway/squish/frame_blocks.h"
#include "gateway/run/output.h"
#include "platform/file_maker.h"
#include "platform/open_ahead.h"
#include "platform/stream.h"

namespace glomby {

struct Run;
struct Area;

// How much memory the gathered messages of all bases together may take
// (as allocated, not only as filled) before the largest are written back
// early. Beside it the write-behind holds up to kWriteBehindBytes, and the
// write-backs made ready hold what they took from here: over 20,000 areas
// a run peaks near 57 MB with this budget, 61 MB with 24 MiB.
constexpr size_t kGatherBudget = 20 * 1024 * 1024;


// A base as it is open while a write-back is prepared: its files, its
// header as read, where its frames and index end.
struct SquishBase {
  std::string base_path;  // the area's base path, without extension
  std::unique_ptr<platform::Stream> data;
  std::unique_ptr<platform::Stream> index;
  std::string data_path;
  std::string index_path;
  uint8_t header[256] = {};
  uint32_t data_end = 0;   // where the next frame goes
  uint64_t index_end = 0;  // where the next index record goes
};

// One message gathered for a base: where its frame lies among the base's
// gathered bytes and what its index record needs. Its links, number and
// unique id are set when the base is written back.
struct GatheredMessage {
  uint8_t* frame;  // in GatheredBase::frames
  uint32_t at;
  uint32_t to_hash;
  bool scanned;
};

struct GatheredBase {
  std::string base_path;
  FrameBlocks frames;  // frame images and texts, one after another
  std::vector<GatheredMessage> messages;
  // The highest message number as this run last wrote the base back (0
  // before), for the number the console shows.
  uint32_t known_highest = 0;
  bool listed = false;  // in SquishState::order
  size_t held = 0;      // the memory of frames and messages, as counted in gathered
  // Where the first message gathered now came from: the number the bag
  // will have among those read in full (SyncState::bags_done), and the
  // article and part there.
  uint64_t first_bag = 0;
  uint64_t first_article = 0;
  uint32_t first_parts = 0;
};

struct WriteBack;  // a write-back made ready for the write-behind

struct SquishState {
  // By base path in one spelling (platform::canonical_path).
  std::unordered_map<std::string, std::unique_ptr<GatheredBase>> bases;
  std::unordered_map<const Area*, GatheredBase*> of_area;
  // The real paths of the bases' directories, by the directory as written.
  std::unordered_map<std::string, std::string> real_directories;
  // The bases gathered into since the last sync point, in the order of
  // their first message there: written back in this order.
  std::vector<GatheredBase*> order;
  size_t gathered = 0;            // memory the gathered messages hold
  std::unordered_set<std::string> checked;  // bases looked over in this run
  // The queued write-backs, oldest first, and the last of each base: a
  // base is opened again only once its last has closed it.
  std::deque<uint64_t> queued;
  std::unordered_map<std::string, uint64_t> last_job;
  // The base being opened for a write-back, while that is under way.
  GatheredBase* writing = nullptr;
  // Write-backs made ready, their bases open, not yet handed over: their
  // marks go to the journal together, so that one sync of it covers many.
  std::vector<std::shared_ptr<WriteBack>> prepared;
  // Makes the files of new bases while the run reads on, from a base's
  // first message in the run to its first write-back.
  platform::FileMaker maker;
  // Opens the next bases of a run of write-backs while the one before is
  // made ready.
  platform::OpenAhead ahead;
};

// The bases as one output of the run: write_back is squish_flush, let_go
// squish_close, drop squish_close_quietly.
class SquishBases : public Output {
 public:
  SquishState state;
  void write_back(Run& run) override;
  void let_go(Run& run) override;
  void drop(Run& run) override;
};

// The run's bases, put in place in the run context when there are none.
SquishState& squish_state(Run& run);

// Gathers the message for the base of run.current_area. Ends the run
// through stop_run on any failure.
void squish_write(Run& run);

// The Squish name hash of `text` (case of ASCII letters ignored).
uint32_t squish_hash(const char* text);

// Writes back every base that gathered messages: each is opened (waited
// for while another program holds it), looked over, and handed with its
// frames to the write-behind, which writes and closes it (the caller waits
// for it with run.behind). Ends the run with "Can't write <path>" when an
// earlier write-back failed, that base put back as it was before it.
void squish_flush(Run& run);

// Waits until every queued write-back has written and closed its base, so
// that no base is held open; what is gathered stays for the next write
// back. Ends the run with "Can't write <path>" on failure. A run lets go
// of its bases this way before it waits for a file that another program
// holds.
void squish_close(Run& run);

// Stops the write-behind (what it has not begun is not written) and
// forgets what is gathered (used by stop_run: the bags those messages came
// from are kept, and the next run delivers them again).
void squish_close_quietly(Run& run);

}  // namespace glomby

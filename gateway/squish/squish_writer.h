// Squish message bases: appends each message of a Squish area to the
// area's data file (".sqd") and index (".sqi"). Up to kOpenBasesMax bases
// stay open, each with its header in memory, so that a feed whose articles
// interleave their groups goes back to a recent base without an open or a
// read. An open base gathers its new frames and index records in memory
// and writes them back in one go (at every sync point, when it is closed,
// and when what it gathered passes kTailBound): a bag is deleted only after
// a sync point, so a message need not reach the disk before then. The
// write-backs run on the run's write-behind thread (platform/write_behind.h),
// in order, while the run reads on; a sync point waits for those handed over
// before it, and a failed one ends the run at the next write-back, sync
// point or close.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/run/output.h"
#include "platform/stream.h"

namespace glomby {

struct Run;
struct Area;

// How many bases stay open at once, the least recently used closed first.
// On a feed of some 850 groups whose articles interleave, one open base
// meant an open at two messages of three and 32 at one of sixteen; 128 cut
// a Squish run by a fifth again. Their 256 descriptors stay well below the
// usual limit of 1024 open files, beside the packets and the bags that wait
// for deletion.
constexpr size_t kOpenBasesMax = 128;

// How many bytes of new frames an open base gathers before it writes them
// back, so that the bases together hold at most kOpenBasesMax times this
// (a single larger message is gathered whole): 8 MiB in all. At about a
// kilobyte a message, a write-back covers some fifty messages.
constexpr size_t kTailBound = 64 * 1024;


// One open base. A slot whose data stream is none is free.
struct SquishBase {
  std::string base_path;       // the area's base path, without extension
  const Area* area = nullptr;  // the area last written through it
  std::unique_ptr<platform::Stream> data;
  std::unique_ptr<platform::Stream> index;
  std::string data_path;
  std::string index_path;
  uint8_t header[256] = {};  // the base header with the gathered messages
  uint32_t data_end = 0;     // where the next frame goes
  uint64_t index_end = 0;    // where the next index record goes
  uint64_t last_use = 0;     // the value of SquishState::uses when last written

  // What is gathered and not yet written: the frames that follow
  // written_data_end and the index records that follow written_index_end.
  // Made when a message comes; a write-back takes them along.
  std::vector<uint8_t> data_tail;
  std::vector<uint8_t> index_tail;
  // The next link of the last written frame, to point at the first
  // gathered frame (0: none to write; links between gathered frames are
  // set in data_tail).
  uint32_t link_at = 0;
  uint32_t link_to = 0;
  // The base as it lies on disk, to go back to when a write-back fails.
  uint8_t written_header[256] = {};
  uint32_t written_data_end = 0;
  uint64_t written_index_end = 0;
  // The files' identities, for the commit journal's marks.
  uint64_t data_device = 0, data_inode = 0;
  uint64_t index_device = 0, index_inode = 0;
};

struct SquishState {
  // The slots, kOpenBasesMax at most; slots stay allocated once made, so a
  // base's address holds while other slots are closed around it.
  std::vector<std::unique_ptr<SquishBase>> bases;
  SquishBase* current = nullptr;  // the base last written, looked at first
  uint64_t uses = 0;              // messages written, as the clock of last_use
  std::set<std::string> checked;  // bases looked over in this run
  // Bases closed through the write-behind, by path, with the number of the
  // job that closes them: opened again only once it has run.
  std::unordered_map<std::string, uint64_t> closing;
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

// Appends the message to the base of run.current_area, opening it (and
// closing the least recently used base when kOpenBasesMax are open) when
// it is not open. Ends the run through stop_run on any failure.
void squish_write(Run& run);

// The Squish name hash of `text` (case of ASCII letters ignored).
uint32_t squish_hash(const char* text);

// Hands what every open base has gathered over to the write-behind (the
// caller waits for it with run.behind); ends the run with "Can't
// write <path>" when an earlier write-back failed, that base put back as
// it was before it.
void squish_flush(Run& run);

// Closes every open base, writing out what is buffered, and waits until
// all is written; ends the run with "Can't write <path>" on failure. A run
// lets go of its bases this way before it waits for a file that another
// program holds.
void squish_close(Run& run);

// Stops the write-behind (what it has not begun is not written) and
// closes every open base without writing back what it gathered (used by
// stop_run: the bags those messages came from are kept, and the next run
// delivers them again).
void squish_close_quietly(Run& run);

}  // namespace glomby

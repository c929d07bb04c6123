// The run context: everything one run of the gateway owns, so that a test
// can build a fresh run and nothing lives in globals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "gateway/config/config.h"
#include "gateway/news/area_index.h"
#include "gateway/news/dispatch.h"
#include "gateway/news/article_decoding.h"
#include "gateway/news/compressed_text.h"
#include "gateway/news/message.h"
#include "gateway/run/bags_ahead.h"
#include "gateway/run/commit.h"
#include "gateway/run/output.h"
#include "gateway/run/rollback.h"
#include "gateway/run/file_budget.h"
#include "gateway/run/log_writer.h"
#include "gateway/run/sync_point.h"
#include "platform/stream.h"
#include "platform/write_behind.h"

namespace glomby {

constexpr unsigned kLineSize = 1024;
// The longest header line the reader unfolds: a cross-post to many groups
// or a long References line, folded over many lines, stays whole.
constexpr unsigned kHeaderLineSize = 16 * 1024;

// How many bytes may wait for the write-behind before the run waits
// for it.
constexpr size_t kWriteBehindBytes = 8 * 1024 * 1024;

struct Run {
  Config config;
  AreaIndex area_index;  // of config.areas, made at the first dispatch
  Message message;
  std::unique_ptr<char[]> body_buffer;

  std::string config_path;  // as given on the command line
  uint32_t start_time = 0;
  uint32_t now_time = 0;
  uint32_t total_imported = 0;
  uint32_t total_bytes = 0;  // bytes of the bags read in this run
  uint16_t retry_count = 0;  // the one counter of every retry loop
  FileBudget files = budget_for(UINT64_MAX);  // set from the limit at the start
  // errno of the last failed open; platform::kHeldElsewhere when another
  // program held the file, the one failure a retry loop waits out.
  int open_error = 0;
  bool stopping = false;     // stop_run has begun
  bool ending = false;       // the run's last line ("Normal" or the stop's) is logged

  NoAreaCounts no_area;  // with "stats"

  Area* current_area = nullptr;
  Link* current_link = nullptr;

  std::unique_ptr<platform::Stream> bag_stream;
  std::string bag_path;   // the bag being read, by its name in the inbound
  std::string bag_claim;  // the claim it is read under (bag_claim.h); empty: none
  unsigned claims = 0;    // bags claimed so far
  BagPosition bag_position;
  std::unique_ptr<platform::Stream> log_stream;  // open while fastlogs or a LogBatch keeps it
  std::unique_ptr<LogWriter> log_writer;         // writes the other lines (log_writer.h)
  bool log_failed = false;  // the log could not be opened: lines go to standard error
  bool log_batch = false;   // a LogBatch keeps the log open (log.h)

  // Shared by the configuration reader and the bag reader; dispatch must not
  // touch it, since the line that ends a part is still needed afterwards.
  char line_buffer[kLineSize + 1] = {};
  // Lent to the compressed batches (gateway/news/compressed_text.h).
  RingPool decompressed_rings;
  // Taken out of the inbound before their turn, after the bag being read
  // (gateway/run/bags_ahead.h); they use the rings above.
  std::deque<TakenBag> bags_ahead;
  // The header line being read, its folded continuations joined to it
  // (bag reader); the header rules take it whole.
  char header_line[kHeaderLineSize + 1] = {};
  unsigned header_line_length = 0;
  unsigned spinner = 0;
  // Made at the first bag when CHARSET is set; kept for the run, since it
  // holds the opened conversions.
  std::unique_ptr<ArticleDecoding> decoding;

  // Writes Squish bases and packets on a thread of its own. Before the
  // outputs, whose streams it writes to; stopped first when the run ends.
  platform::WriteBehind behind{kWriteBehindBytes};
  // Put in place by the writers at their first delivery.
  std::unique_ptr<Output> squish_bases;
  std::unique_ptr<Output> link_packets;
  // How the start of a run undoes what a dead run left uncommitted.
  Rollbacks rollbacks;
  SyncState sync;
  CommitState commit;  // written by write-behind jobs too: ~Run stops them first

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { behind.stop(); }
};

// Calls `f` on every output in place, in the order they are written back,
// let go and dropped: the bases, then the packets.
template <typename F>
void for_each_output(Run& run, F&& f) {
  for (std::unique_ptr<Output>* slot : {&run.squish_bases, &run.link_packets})
    if (*slot) f(**slot);
}

}  // namespace glomby

#include "gateway/run/stop.h"

#include <cstdio>
#include <string>

#include "gateway/run/bag_claim.h"
#include "gateway/run/bags_ahead.h"
#include "gateway/run/commit.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/sync_point.h"
#include "platform/console.h"

namespace glomby {

int delivery_exit_code(const Run& run, bool normal) {
  const bool delivered = normal ? run.total_imported != 0 : run.sync.delivered != 0;
  return (delivered ? 20 : 10) + (normal ? 0 : 1);
}

namespace {

bool is_write_failure(std::string_view message) {
  constexpr std::string_view kCantWrite = "Can't write ";
  return message.substr(0, kCantWrite.size()) == kCantWrite;
}

// What the bags read in full delivered is written out and synced, and those
// bags are deleted, as at the end of a run: a fault that persists would
// otherwise make every run read and drop the same bags. Not after a failed
// write or sync, when nothing written since the last sync point can be
// trusted to be on disk. A failure in here stops the run once more, from
// the top, without this.
void keep_what_was_delivered(Run& run, std::string_view message) {
  if (is_write_failure(message)) return;
  if (run.sync.pending.empty() && !run.sync.syncer.joinable()) return;
  release_outputs(run);
  sync_point(run, true);
}

// The code that the stop's closing decides: a sync under way may still
// confirm deliveries while the bags are let go. kFromDeliveries asks for
// 11/21 (or 10/20 when `normal`).
constexpr int kFromDeliveries = -1;

[[noreturn]] void end_run(Run& run, std::string_view message, int exit_code, bool normal) {
  // The stop's own line is the last of the run: a journal that failed is
  // named before it, and one that fails while the run closes is not named.
  check_journal(run);
  run.ending = true;
  log_text(run, std::string(message).c_str());
  finish_log_lines(run);
  if (!normal && !log_on_standard_error(run))  // else the log line went there
    fprintf(stderr, "glomby: %.*s\n", static_cast<int>(message.size()), message.data());
  if (!normal && !run.stopping) {
    run.stopping = true;
    keep_what_was_delivered(run, message);
  }
  // The sync under way first: it waits for the write-backs it covers, which
  // closing the outputs quietly would skip.
  release_pending_bags(run);
  // What the write-behind has not begun then is not written: the bags stay.
  run.behind.stop();
  for_each_output(run, [&run](Output& output) { output.drop(run); });
  drop_bags_ahead(run);
  if (!run.bag_claim.empty()) unclaim_bag(run.bag_claim, run.bag_path);
  run.bag_claim.clear();
  run.bag_stream.reset();
  if (run.log_stream) {
    run.log_stream->close();
    run.log_stream.reset();
  }
  platform::console_flush();
  throw RunEnded{exit_code == kFromDeliveries ? delivery_exit_code(run, normal) : exit_code};
}

}  // namespace

[[noreturn]] void stop_run_with_code(Run& run, std::string_view message, int exit_code) {
  end_run(run, message, exit_code, false);
}

[[noreturn]] void stop_run(Run& run, std::string_view message) {
  end_run(run, message, kFromDeliveries, false);
}

[[noreturn]] void stop_run_normally(Run& run) { end_run(run, "Normal", kFromDeliveries, true); }

[[noreturn]] void end_start_up(int exit_code) {
  platform::console_flush();
  throw RunEnded{exit_code};
}

}  // namespace glomby

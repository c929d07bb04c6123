#include "gateway/run/stop.h"

#include <cstdio>
#include <string>

#include "gateway/run/bag_claim.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "platform/console.h"

namespace glomby {

int delivery_exit_code(const Run& run, bool normal) {
  const bool delivered = normal ? run.total_imported != 0 : run.sync.delivered != 0;
  return (delivered ? 20 : 10) + (normal ? 0 : 1);
}

namespace {

// The code that the stop's closing decides: a sync under way may still
// confirm deliveries while the bags are let go. kFromDeliveries asks for
// 11/21 (or 10/20 when `normal`).
constexpr int kFromDeliveries = -1;

[[noreturn]] void end_run(Run& run, std::string_view message, int exit_code, bool normal) {
  log_text(run, std::string(message).c_str());
  if (!normal && run.config.settings.logfile)  // else the log line went there
    fprintf(stderr, "glomby: %.*s\n", static_cast<int>(message.size()), message.data());
  // The sync under way first: it waits for the write-backs it covers, which
  // closing the outputs quietly would skip.
  release_pending_bags(run);
  // What the write-behind has not begun then is not written: the bags stay.
  run.behind.stop();
  for_each_output(run, [&run](Output& output) { output.drop(run); });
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

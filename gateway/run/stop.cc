#include "gateway/run/stop.h"

#include <string>

#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "platform/console.h"

namespace glomby {

int delivery_exit_code(const Run& run) { return run.total_imported != 0 ? 20 : 10; }

[[noreturn]] void stop_run_with_code(Run& run, std::string_view message, int exit_code) {
  log_text(run, std::string(message).c_str());
  squish_close_quietly(run);
  packet_close_quietly(run);
  release_pending_bags(run);
  run.bag_stream.reset();
  if (run.log_stream) {
    run.log_stream->close();
    run.log_stream.reset();
  }
  platform::console_flush();
  throw RunEnded{exit_code};
}

[[noreturn]] void stop_run(Run& run, std::string_view message) {
  stop_run_with_code(run, message, delivery_exit_code(run));
}

[[noreturn]] void end_start_up(int exit_code) {
  platform::console_flush();
  throw RunEnded{exit_code};
}

}  // namespace glomby

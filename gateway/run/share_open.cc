// The mode string is read by the characters it contains, as the standard
// library's fopen would: "r" read, else "w" write+create+truncate; "a"
// adds write access without creating and positions at the end once (not
// O_APPEND: the packet writers seek back over end markers); "+" gives read
// and write and creates a missing file.
#include "gateway/run/share_open.h"

#include <cstring>

#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace glomby {

std::unique_ptr<platform::Stream> share_open(Run& run, const std::string& path, const char* mode,
                                             platform::OpenCause* cause) {
  auto stream = try_share_open(run, path, mode, cause);
  if (!stream && *cause == platform::OpenCause::too_many_open_files)
    stop_run(run, "Too many open files!");
  return stream;
}

std::unique_ptr<platform::Stream> try_share_open(Run& run, const std::string& path,
                                                 const char* mode, platform::OpenCause* cause,
                                                 bool regular_only) {
  platform::OpenMode open_mode;
  if (strchr(mode, 'r')) {
    open_mode.read = true;
  } else if (strchr(mode, 'w')) {
    open_mode.write = open_mode.create = open_mode.truncate = true;
  }
  bool append = strchr(mode, 'a') != nullptr;
  if (append) open_mode.write = true;
  if (strchr(mode, '+')) {
    open_mode.read = open_mode.write = open_mode.create = true;
  }
  bool text = strchr(mode, 'b') == nullptr;
  // What is only read is the configuration or a bag.
  open_mode.regular_only = regular_only || !open_mode.write;

  int fd = platform::open_exclusive(path.c_str(), open_mode, cause);
  if (fd < 0) {
    run.open_error = errno;
    return nullptr;
  }
  auto stream = std::make_unique<platform::Stream>(fd, text);
  if (append && !stream->seek_end()) {
    run.open_error = errno;
    *cause = platform::OpenCause::access_denied;
    return nullptr;
  }
  return stream;
}

bool held_elsewhere(const Run& run) { return platform::held_elsewhere(run.open_error); }

const char* open_failure_reason(const Run& run) {
  return held_elsewhere(run) ? "held by another program" : strerror(run.open_error);
}

std::unique_ptr<platform::Stream> open_or_create(Run& run, const std::string& path) {
  const uint16_t retries = run.config.settings.shareretries;
  platform::OpenCause cause;
  run.retry_count = 0;
  std::unique_ptr<platform::Stream> stream;
  for (;;) {
    stream = share_open(run, path, "r+b", &cause);
    if (stream) return stream;
    ++run.retry_count;
    if (run.retry_count >= retries || !held_elsewhere(run)) break;
    release_outputs(run);
    char notice[600];
    snprintf(notice, sizeof notice, "Share retry #%u of %u on %s", run.retry_count, retries,
             path.c_str());
    platform::console_top_line_notice(notice);
  }
  // Only a file that is missing is made; a missing directory fails here
  // at once, as does anything but a lock another run took meanwhile.
  if (cause == platform::OpenCause::file_not_found) {
    run.retry_count = 0;
    for (;;) {
      stream = share_open(run, path, "w+b", &cause);
      if (stream) return stream;
      ++run.retry_count;
      if (run.retry_count >= retries || !held_elsewhere(run)) break;
      release_outputs(run);
      platform::wait_one_second();
    }
  }
  stop_run(run, "Can't create " + path + ": " + open_failure_reason(run));
}

void release_outputs(Run& run) {
  for_each_output(run, [&run](Output& output) { output.let_go(run); });
}

}  // namespace glomby

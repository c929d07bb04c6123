#include "gateway/packets/packet_requests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "gateway/packets/packet_file.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "platform/clock.h"

namespace glomby {

namespace {

// How often the flags are looked at: well within the one second between
// the asking run's attempts, and rare enough to cost nothing per message
// (a coarse clock reading, which takes no system call).
constexpr int64_t kCheckIntervalNs = 100 * 1000 * 1000;

int64_t coarse_now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool touched(const OpenPacket& q) {
  return !q.flag_path.empty() && q.flag_stamp != 0 && flag_stamp(q.flag_path) != q.flag_stamp;
}

}  // namespace

int64_t flag_stamp(const std::string& flag_path) {
  struct stat st;
  if (stat(flag_path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void ask_for_flag(const std::string& flag_path) {
  struct stat st;
  if (stat(flag_path.c_str(), &st) != 0 || st.st_size == 0) return;
  utimensat(AT_FDCWD, flag_path.c_str(), nullptr, 0);
}

void yield_if_asked(Run& run) {
  PacketState& p = packet_state(run);
  const int64_t now = coarse_now_ns();
  if (now - p.last_request_check < kCheckIntervalNs) return;
  p.last_request_check = now;
  bool asked = touched(p);
  for (const OpenPacket& q : p.parked) asked = asked || touched(q);
  for (const OpenPacket& q : p.detached) asked = asked || touched(q);
  if (!asked) return;
  release_outputs(run);
  platform::wait_one_second();
  platform::wait_one_second();
}

}  // namespace glomby

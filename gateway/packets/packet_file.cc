// The open packets. Mailers on Linux honour busy flags, not flock, so the
// node's ".bsy" flag is taken before a packet is opened and held until it
// is closed: a held flag reads as access denied, and the retry loops of the
// design apply to it unchanged. The stream is opened "ab" without
// O_APPEND, because the writers write over the end marker.
//
// An open packet always stands at its end, which is its end marker: every
// write path ends with one, and nobody else writes while we hold both the
// lock and the flag. So a call for an open packet, current or parked,
// costs no system call; parking is a swap of the current place with a
// parked one, which moves the stream and the strings without allocating.
#include "gateway/packets/packet_file.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include <memory>

#include "gateway/packets/packet_headers.h"
#include "gateway/packets/packet_repair.h"
#include "gateway/packets/packet_requests.h"
#include "gateway/packets/packet_trace.h"
#include "gateway/packets/routing.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "gateway/run/sync_point.h"
#include "platform/busy_flag.h"
#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/open_file.h"

namespace glomby {

namespace {

using platform::OpenCause;

OpenPacket& current(PacketState& p) { return p; }

// What the detached packets may hold buffered at once; past it the one
// that holds most is written early.
constexpr size_t kDetachedBytes = 8 * 1024 * 1024;

// Whether a packet other than `except`, open or detached, is held under
// `flag`.
bool flag_held_elsewhere(PacketState& p, const OpenPacket& except, const std::string& flag) {
  if (&except != &current(p) && p.flag_path == flag) return true;
  for (const OpenPacket& q : p.parked)
    if (&q != &except && q.flag_path == flag) return true;
  for (const OpenPacket& q : p.detached)
    if (&q != &except && q.flag_path == flag) return true;
  return false;
}

// The file of a detached packet again, locked as before, for one write or
// for its close: -1 with errno when it cannot be opened or is no longer
// the file that was written (ESTALE).
int reopen_packet(const std::string& path, const platform::FileIdentity& identity) {
  platform::OpenMode mode;
  mode.write = true;
  platform::OpenCause cause;
  const int fd = platform::open_exclusive(path.c_str(), mode, &cause);
  if (fd < 0) return -1;
  platform::FileIdentity now;
  if (!platform::identify(fd, &now) || !now.same_file(identity)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

// Gives a detached packet its descriptor back (after what was handed over
// for it is written), for what needs one: its close, a cut back. False when
// the file cannot be had.
bool reattach(OpenPacket& q) {
  if (!q.stream || !q.stream->detached()) return true;
  q.stream->settle();
  const int fd = reopen_packet(q.path, q.identity);
  if (fd < 0) return false;
  q.stream->attach(fd);
  return true;
}

// Lets the mailer have the node, unless another open packet of it still
// holds the flag.
void drop_flag(PacketState& p, OpenPacket& q) {
  if (q.flag_path.empty()) return;
  if (!flag_held_elsewhere(p, q, q.flag_path)) platform::drop_busy_flag(q.flag_path);
  q.flag_path.clear();
}

// Named in the message: the file whose write failed first, which may be
// another output written behind this one.
[[noreturn]] void packet_failed(Run& run, OpenPacket& q) {
  if (reattach(q)) cut_back_packet(q);
  const std::string first = run.behind.failed_path();
  stop_run(run, "Can't write " + (first.empty() ? q.path : first));
}

// Writes out and closes one packet, under its own kind should its flush
// fail, and drops its flag.
void close_one(Run& run, OpenPacket& q) {
  if (!q.stream) return;
  if (!reattach(q)) {
    log_line(run, "Unable to open %s again: %s", q.path.c_str(), strerror(errno));
    stop_run(run, "Can't write " + q.path);
  }
  if (!q.stream->flush() || !q.stream->settle()) packet_failed(run, q);
  note_packet_whole(q);
  const bool closed = q.stream->close();
  q.stream.reset();
  drop_flag(packet_state(run), q);
  if (!closed) stop_run(run, "Can't write " + q.path);
  q.path.clear();
  q.link = nullptr;
}

void close_parked(Run& run) {
  PacketState& p = packet_state(run);
  for (OpenPacket& q : p.parked) close_one(run, q);
  for (OpenPacket& q : p.detached) close_one(run, q);
  p.detached.clear();
}

// Written out as far as it goes: a packet whose flush fails now is cut
// back to its last complete message, as in any other failure, so that the
// run leaves every packet whole.
void close_quietly(PacketState& p, OpenPacket& q) {
  // A detached packet whose file cannot be had keeps what it has written;
  // the next run repairs a message cut short.
  if (q.stream && !reattach(q)) q.stream.reset();
  if (q.stream) {
    if (!q.stream->flush() || !q.stream->settle())
      cut_back_packet(q);
    else
      note_packet_whole(q);
    q.stream->close();
    q.stream.reset();
  }
  drop_flag(p, q);
  q.path.clear();
  q.link = nullptr;
}

OpenPacket* find_parked(PacketState& p, const std::string& path) {
  for (OpenPacket& q : p.parked)
    if (q.stream && strcasecmp(q.path.c_str(), path.c_str()) == 0) return &q;
  return nullptr;
}

OpenPacket* find_parked_for(PacketState& p, const Link& link) {
  for (OpenPacket& q : p.parked)
    if (q.stream && q.link == &link) return &q;
  return nullptr;
}

// The place in p.detached of the link's packet, or of the one at `path`.
size_t find_detached(PacketState& p, const Link* link, const std::string* path) {
  for (size_t i = 0; i < p.detached.size(); ++i) {
    const OpenPacket& q = p.detached[i];
    if (link ? q.link == link : strcasecmp(q.path.c_str(), path->c_str()) == 0) return i;
  }
  return SIZE_MAX;
}

// Hands over for writing what the detached packet holding most has
// buffered, while they hold more than their share.
void keep_detached_within_budget(Run& run) {
  PacketState& p = packet_state(run);
  size_t held = 0;
  for (const OpenPacket& q : p.detached) held += q.stream->pending();
  while (held > kDetachedBytes) {
    OpenPacket* largest = &p.detached.front();
    for (OpenPacket& q : p.detached)
      if (q.stream->pending() > largest->stream->pending()) largest = &q;
    held -= largest->stream->pending();
    if (!largest->stream->flush()) packet_failed(run, *largest);
  }
}

// Moves `q`, detached already, among the detached packets.
void add_detached(Run& run, OpenPacket& q) {
  PacketState& p = packet_state(run);
  p.detached.push_back(std::move(q));
  q = OpenPacket{};
  keep_detached_within_budget(run);
}

// Lets go of an open packet's descriptor but not of the packet.
void detach_one(Run& run, OpenPacket& q) {
  if (!q.stream->settle()) packet_failed(run, q);
  q.stream->detach([path = q.path, identity = q.identity] { return reopen_packet(path, identity); });
  add_detached(run, q);
}

void park_current(Run& run);

// Makes the detached packet at `index` current.
void bring_back(Run& run, size_t index) {
  park_current(run);
  PacketState& p = packet_state(run);
  std::swap(current(p), p.detached[index]);
  std::swap(p.detached[index], p.detached.back());
  p.detached.pop_back();
}

// Makes the link's packet current when it is open, current or parked (a
// parked one stands at its end marker already). False when it is not open;
// its path is in p.wanted then.
bool make_open_current(Run& run, const Link& link) {
  PacketState& p = packet_state(run);
  const Config& config = run.config;
  if (p.stream && p.link == &link) return true;
  if (OpenPacket* parked = find_parked_for(p, link)) {
    std::swap(current(p), *parked);
    return true;
  }
  size_t detached = find_detached(p, &link, nullptr);
  if (detached != SIZE_MAX) {
    bring_back(run, detached);
    return true;
  }
  build_packet_path(*config.settings.outbound, link, config.own_addresses.front().zone, p.wanted);
  if (p.stream && strcasecmp(p.wanted.path.c_str(), p.path.c_str()) == 0) return true;
  if (OpenPacket* parked = find_parked(p, p.wanted.path)) {
    std::swap(current(p), *parked);
    return true;
  }
  detached = find_detached(p, nullptr, &p.wanted.path);
  if (detached != SIZE_MAX) {
    bring_back(run, detached);
    return true;
  }
  return false;
}

// Moves the current packet, if any, among the parked ones, detaching the
// one used longest ago when all places are taken (or the current one, when
// it is detached already). The current place is free afterwards.
void park_current(Run& run) {
  PacketState& p = packet_state(run);
  if (!p.stream) return;
  if (p.stream->detached()) {
    add_detached(run, current(p));
    return;
  }
  OpenPacket* place = nullptr;
  // The places the run's budget of open packets leaves, the current aside.
  const size_t places = std::min(p.parked.size(), run.files.packets - 1);
  for (OpenPacket& q : p.parked) {
    if (&q - p.parked.data() >= static_cast<ptrdiff_t>(places)) break;
    if (!q.stream) {
      place = &q;
      break;
    }
    if (!place || q.last_use < place->last_use) place = &q;
  }
  if (!place) {  // a budget of one: the current packet is the only one
    detach_one(run, current(p));
    return;
  }
  if (place->stream) detach_one(run, *place);
  std::swap(current(p), *place);
}

// One open attempt: the node's busy flag (kept once it is taken), then the
// packet itself.
std::unique_ptr<platform::Stream> attempt_open(Run& run, const std::string& path, const char* mode,
                                               OpenCause* cause) {
  PacketState& p = packet_state(run);
  if (p.flag_path.empty()) {
    std::string flag = platform::busy_flag_path(path);
    if (!flag_held_elsewhere(p, current(p), flag)) {  // else we hold it already
      *cause = platform::take_busy_flag(flag);
      if (*cause != OpenCause::ok) run.open_error = errno;
      if (*cause == OpenCause::too_many_open_files) stop_run(run, "Too many open files!");
      if (*cause == OpenCause::access_denied) ask_for_flag(flag);
      if (*cause != OpenCause::ok) return nullptr;
    }
    p.flag_stamp = flag_stamp(flag);
    p.flag_path = std::move(flag);
  }
  return share_open(run, path, mode, cause);
}

// No waiting while holding what the holder of the packet may wait for: the
// bases and the other packets are let go first.
void let_go_before_waiting(Run& run) {
  for_each_output(run, [&run](Output& output) {
    if (&output != run.link_packets.get()) output.let_go(run);
  });
  close_parked(run);
}

// Opens an existing packet for appending, or creates it, as the current
// packet; a packet held by another program is never created anew (that
// would truncate it). Returns whether it was created. Ends the run when
// neither works.
bool open_or_create_packet(Run& run, const std::string& path) {
  PacketState& p = packet_state(run);
  const uint16_t retries = run.config.settings.shareretries;
  OpenCause cause = OpenCause::ok;

  run.retry_count = 0;
  for (;;) {
    p.stream = attempt_open(run, path, "ab", &cause);
    if (p.stream) break;
    ++run.retry_count;
    if (run.retry_count >= retries || !held_elsewhere(run)) break;
    let_go_before_waiting(run);
    platform::wait_one_second();
  }
  bool created = false;
  if (!p.stream && cause == OpenCause::file_not_found) {
    run.retry_count = 0;
    for (;;) {
      p.stream = attempt_open(run, path, "wb", &cause);
      if (p.stream) break;
      ++run.retry_count;
      if (run.retry_count >= retries || !held_elsewhere(run)) break;
      let_go_before_waiting(run);
      platform::wait_one_second();
    }
    created = p.stream != nullptr;
  }
  if (!p.stream) {
    drop_flag(p, current(p));
    log_line(run, "Unable to open/create %s=%u: %s", path.c_str(), static_cast<unsigned>(cause),
             open_failure_reason(run));
    stop_run(run, "Ick!");
  }
  p.path = path;
  p.stream->write_behind(&run.behind, path);
  note_output_file(run, path);
  if (created) log_line(run, "Creating packet %s", path.c_str());
  return created;
}

// A link without password takes the password of the first entry of
// link_table with its address and domain (which may be the link itself).
void complete_password(Run& run, Link& link) {
  if (link.password) return;
  for (const Link& entry : run.config.link_table) {
    if (entry.zone != link.zone || entry.net != link.net || entry.node != link.node ||
        entry.point != link.point)
      continue;
    if (entry.domain.has_value() != link.domain.has_value()) continue;
    if (entry.domain && strncasecmp(entry.domain->c_str(), link.domain->c_str(), 8) != 0) continue;
    link.password = entry.password;
    return;
  }
}

// From here on every write of the packet's buffer is marked in the commit
// journal first: the packet's length on disk before and after it, and its
// header as far as we write it (a packet we make is known by it).
void journal_packet_writes(Run& run, OpenPacket& q) {
  auto mark = std::make_shared<OutputMark>();
  mark->kind = OutputKind::packet;
  mark->path = q.path;
  mark->end_marker = static_cast<uint8_t>(end_marker_size(q.kind));
  platform::FileIdentity id;
  if (!platform::identify(q.stream->fd(), &id)) stop_run(run, "Can't write " + q.path);
  q.identity = id;
  mark->data.device = id.device;
  mark->data.inode = id.inode;
  mark->data.born = id.born;
  mark->data.before = id.size;
  q.stream->before_writes([&run, mark](uint64_t offset, const char* bytes, size_t count) {
    OutputMark& m = *mark;
    const uint64_t end = offset + count;
    m.data.after = end > m.data.before ? end : m.data.before;
    if (offset <= m.head_after.size() && offset < kPacketHeaderSize) {
      const size_t upto = end < kPacketHeaderSize ? static_cast<size_t>(end) : kPacketHeaderSize;
      m.head_after.resize(static_cast<size_t>(offset));
      m.head_after.insert(m.head_after.end(), bytes, bytes + (upto - offset));
    }
    journal_write_back(run, m);
    m.data.before = m.data.after;
  });
  journal_watch(run, mark);
}

}  // namespace

PacketState& packet_state(Run& run) {
  if (!run.link_packets) run.link_packets = std::make_unique<LinkPackets>();
  return static_cast<LinkPackets&>(*run.link_packets).state;
}

void LinkPackets::write_back(Run& run) { packet_flush(run); }
void LinkPackets::let_go(Run& run) { packet_close(run); }
void LinkPackets::drop(Run& run) { packet_close_quietly(run); }

void open_packet(Run& run, Link& link) {
  PacketState& p = packet_state(run);
  const Config& config = run.config;
  if (link.zone == 0) link.zone = 1;
  if (!config.settings.outbound) stop_run(run, "No outbound directory");
  yield_if_asked(run);

  const bool fresh = !make_open_current(run, link);
  if (fresh) {  // p.wanted holds its path
    park_current(run);
    p.kind = link.packet_kind;
    make_packet_directories(p.wanted);
    const bool created = open_or_create_packet(run, p.wanted.path);
    // Parsed in full at most once per run; what we write ourselves is whole.
    if (p.checked.insert(p.path).second && !created) check_packet(run, current(p));
    journal_packet_writes(run, current(p));
  }
  p.last_use = ++p.uses;
  if (p.link != &link) {
    p.link = &link;
    p.link_shown = link_text(link);
  }

  p.kind = link.packet_kind;  // kinds sharing a file share its end marker
  show_link(p.link_shown);
  const bool trace = run.current_area && (run.current_area->mode & kModeHeaderTrace);
  if (!trace && !fresh) return;
  const Link& own = choose_own_address(link, config.own_addresses);
  if (trace) log_header_trace(run, link, own);
  if (!fresh) return;

  uint64_t size = 0;
  if (!p.stream->size(&size)) stop_run(run, "Can't write " + p.path);
  if (size == 0) {
    complete_password(run, link);
    write_packet_header(run, own, link);
    note_output_written(run.sync);
    if (p.stream->failed()) packet_write_failed(run);
    size = p.stream->tell();
  }
  const size_t marker = end_marker_size(p.kind);
  p.message_start = size >= marker ? size - marker : size;
  note_packet_writing(current(p), p.message_start);
}

void packet_begin_message(Run& run) {
  PacketState& p = packet_state(run);
  if (!p.stream->back_over_tail(end_marker_size(p.kind))) packet_write_failed(run);
  p.message_start = p.stream->tell();
}

[[noreturn]] void packet_write_failed(Run& run) { packet_failed(run, current(packet_state(run))); }

namespace {

// What is buffered goes to be written, and the note moves up to the end
// marker, so that a run killed later leaves only what follows it unknown.
void flush_one(Run& run, OpenPacket& q) {
  if (!q.stream) return;
  if (!q.stream->flush()) packet_failed(run, q);
  // A detached packet keeps the note made when it was opened.
  if (!q.stream->detached()) note_packet_writing(q, q.stream->tell() - end_marker_size(q.kind));
}

}  // namespace

void packet_flush(Run& run) {
  PacketState& p = packet_state(run);
  for (OpenPacket& q : p.parked) flush_one(run, q);
  flush_one(run, current(p));
  // A detached packet that had nothing in this window is let go: what it
  // handed over before this window is written by now.
  for (size_t i = p.detached.size(); i-- > 0;) {
    OpenPacket& q = p.detached[i];
    if (q.stream->pending() != 0 || q.last_use > p.uses_at_sync) {
      flush_one(run, q);
      continue;
    }
    close_one(run, q);
    std::swap(q, p.detached.back());
    p.detached.pop_back();
  }
  p.uses_at_sync = p.uses;
}

void packet_close(Run& run) {
  close_one(run, current(packet_state(run)));
  close_parked(run);
}

void packet_close_quietly(Run& run) {
  PacketState& p = packet_state(run);
  close_quietly(p, current(p));
  for (OpenPacket& q : p.parked) close_quietly(p, q);
  for (OpenPacket& q : p.detached) close_quietly(p, q);
  p.detached.clear();
}

}  // namespace glomby

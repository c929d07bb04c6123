// A binary packet is a 58-byte header, packed messages (a 34-byte header
// of type 2, or 60 bytes for type 2.3, then four zero-terminated strings:
// to, from, subject, text) and two zero bytes. An ASCII packet is eight
// header lines, messages each ended by a zero byte, and one more zero byte.
// Whatever follows the end marker is cut too: our writers write over the
// marker, so bytes behind it would hide every later message from a tosser.
//
// After a failed write the message being written is dropped. When the
// failure lies before that message (a flush of several buffered messages),
// the file on disk is read to find its last complete message instead.
//
// So that the first open of a packet in a run need not read all the mail
// not yet sent, the packet carries a note (platform/file_note.h) of how we
// left it. While we write to it the note says where its end marker stood
// when we last knew every byte before it to be whole (at its open and at
// every sync point): writes go out in order, so a run killed later can
// have damaged only what lies from there on, and only that is read. When
// we let go of it the note says it is whole, with its size and time; a
// packet that no longer has them was changed by another program and is
// read in full.
#include "gateway/packets/packet_repair.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/packets/packet_headers.h"
#include "gateway/run/log.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/file_note.h"
#include "platform/little_endian.h"
#include "platform/stream.h"

namespace glomby {

namespace {

constexpr size_t kPackedHeaderSize = 34;
constexpr size_t kPackedHeader23Size = 60;
constexpr unsigned kHeaderLines = 8;

// Reads forward through a packet, counting offsets.
class Cursor {
 public:
  Cursor(platform::Stream& in, uint64_t at) : in_(in), at_(at) {}
  uint64_t at() const { return at_; }

  int peek() {
    size_t count;
    const char* bytes = in_.buffered(&count);
    return count ? static_cast<unsigned char>(bytes[0]) : -1;
  }
  int get() {
    int c = peek();
    if (c >= 0) advance(1);
    return c;
  }
  bool at_end() { return peek() < 0; }
  bool skip(uint64_t n) {
    while (n > 0) {
      size_t count;
      in_.buffered(&count);
      if (count == 0) return false;
      size_t step = count < n ? count : static_cast<size_t>(n);
      advance(step);
      n -= step;
    }
    return true;
  }
  // Up to and including the next zero byte.
  bool skip_string() {
    for (;;) {
      size_t count;
      const char* bytes = in_.buffered(&count);
      if (count == 0) return false;
      const void* zero = memchr(bytes, 0, count);
      if (zero) {
        advance(static_cast<size_t>(static_cast<const char*>(zero) - bytes) + 1);
        return true;
      }
      advance(count);
    }
  }

 private:
  void advance(size_t n) {
    in_.consume(n);
    at_ += n;
  }
  platform::Stream& in_;
  uint64_t at_ = 0;
};

PacketShape binary_shape(Cursor& c, bool past_header) {
  if (!past_header && !c.skip(kPacketHeaderSize)) return {0, c.at() == 0};
  for (;;) {
    const uint64_t start = c.at();
    const int type_low = c.get();
    const int type_high = c.get();
    if (type_high < 0) return {start, false};
    if (type_low == 0 && type_high == 0) return {start, c.at_end()};
    size_t header = 0;
    if (type_low == 2 && type_high == 0) header = kPackedHeaderSize;
    if (type_low == 2 && type_high == 3) header = kPackedHeader23Size;
    if (header == 0) return {start, false};
    bool whole = c.skip(header - 2);
    for (int i = 0; whole && i < 4; ++i) whole = c.skip_string();
    if (!whole) return {start, false};
  }
}

PacketShape ascii_shape(Cursor& c, bool past_header) {
  // A zero byte before the eighth line ends the header where it stands.
  for (unsigned lines = past_header ? kHeaderLines : 0; lines < kHeaderLines;) {
    const int ch = c.peek();
    if (ch < 0) return {0, c.at() == 0};
    if (ch == 0) break;
    c.get();
    if (ch == '\r') ++lines;
  }
  for (;;) {
    const uint64_t start = c.at();
    const int ch = c.peek();
    if (ch < 0) return {start, false};
    if (ch == 0) {
      c.get();
      return {start, c.at_end()};
    }
    if (!c.skip_string()) return {start, false};
  }
}

const char kEndMarker[2] = {0, 0};

// The note: a state byte, an offset and, for a whole packet, its time.
constexpr uint8_t kNoteWriting = 'W';
constexpr uint8_t kNoteWhole = 'C';
constexpr size_t kNoteSize = 17;

void put64(uint8_t* at, uint64_t value) {
  platform::put32(at, static_cast<uint32_t>(value));
  platform::put32(at + 4, static_cast<uint32_t>(value >> 32));
}
uint64_t get64(const uint8_t* at) {
  return platform::get32(at) | uint64_t{platform::get32(at + 4)} << 32;
}

uint64_t modified_ns(const struct stat& st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000 +
         static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

void set_note(int fd, uint8_t state, uint64_t at, uint64_t time) {
  uint8_t note[kNoteSize];
  note[0] = state;
  put64(note + 1, at);
  put64(note + 9, time);
  platform::set_file_note(fd, note, sizeof note);
}

// Where the packet open on `fd` has to be read from to find its shape: 0
// for all of it, else past its header and the messages we know are whole;
// `whole` when its note says nothing has touched it since we left it whole.
uint64_t unknown_from(int fd, bool* whole) {
  *whole = false;
  uint8_t note[kNoteSize];
  struct stat st;
  if (platform::get_file_note(fd, note, sizeof note) != kNoteSize || fstat(fd, &st) != 0) return 0;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t at = get64(note + 1);
  if (note[0] == kNoteWhole) {
    *whole = at == size && get64(note + 9) == modified_ns(st);
    return 0;
  }
  return note[0] == kNoteWriting && at <= size ? at : 0;
}

}  // namespace

bool inspect_packet(const std::string& path, bool ascii, PacketShape* shape, uint64_t from) {
  // A plain read-only descriptor: the packet's own lock is held on the
  // write stream, and a second flock would conflict with it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  platform::Stream in(fd, false);
  in.seek(from);
  Cursor cursor(in, from);
  *shape = ascii ? ascii_shape(cursor, from != 0) : binary_shape(cursor, from != 0);
  return !in.failed();
}

void check_packet(Run& run, OpenPacket& p) {
  bool whole = false;
  const uint64_t from = unknown_from(p.stream->fd(), &whole);
  if (whole) return;
  PacketShape shape;
  if (!inspect_packet(p.path, p.kind == type_3_ascii, &shape, from) || shape.intact) return;
  platform::Stream& out = *p.stream;
  bool ok = out.discard_and_truncate(shape.complete_end);
  if (shape.complete_end != 0) ok = out.write(kEndMarker, end_marker_size(p.kind)) && ok;
  if (!ok || !out.flush()) stop_run(run, "Can't write " + p.path);
  log_line(run, "Repaired %s", p.path.c_str());
}

void note_packet_writing(OpenPacket& p, uint64_t marker_at) {
  set_note(p.stream->fd(), kNoteWriting, marker_at, 0);
}

void note_packet_whole(OpenPacket& p) {
  struct stat st;
  if (fstat(p.stream->fd(), &st) == 0)
    set_note(p.stream->fd(), kNoteWhole, static_cast<uint64_t>(st.st_size), modified_ns(st));
}

void cut_back_packet(OpenPacket& p) {
  platform::Stream& out = *p.stream;
  out.settle();  // what lies on disk is all there will be
  struct stat st;
  if (fstat(out.fd(), &st) != 0) return;
  const uint64_t on_disk = static_cast<uint64_t>(st.st_size);
  uint64_t cut = p.message_start;
  if (on_disk < cut) {
    PacketShape shape;
    if (!inspect_packet(p.path, p.kind == type_3_ascii, &shape)) {
      out.discard_and_truncate(on_disk);  // unreadable: the next run repairs it
      if (on_disk == 0) unlink(p.path.c_str());
      return;
    }
    cut = shape.complete_end;
  }
  out.discard_and_truncate(cut);
  // Without even its header (a new packet on a full disk) the file goes:
  // a mailer would queue an empty packet as mail.
  if (cut == 0) {
    unlink(p.path.c_str());
    return;
  }
  out.write(kEndMarker, end_marker_size(p.kind));
  out.flush();
}

}  // namespace glomby

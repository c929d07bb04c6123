/*
 * Turns the journal's notes into flat byte records and back, and folds the marks of one output
 * together. Writer appends fields with the low byte first and Reader takes them off again. Apart
 * from a leading version byte the records carry no field names or tags, so an encoder and its
 * decoder must name the same fields in the same order and change together. Recovery decodes the
 * records a dead run left, then passes its marks through merge_marks before it rolls anything
 * back.
 */
#include "gateway/run/journal_records.h"

#include <cstring>

#include "platform/file_identity.h"
#include "platform/little_endian.h"

namespace glomby {

namespace {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

constexpr uint8_t kMarkVersion = 1;
// Equal to the mark's version, so this byte does not tell a commit from a mark; recovery takes the
// commit from a place of its own in the journal's contents.
constexpr uint8_t kCommitVersion = 1;
constexpr uint8_t kBagOpenedVersion = 2;  // told apart from a mark by it

class Writer {
 public:
  void u8(uint8_t v) { out.push_back(v); }
  void u32(uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    out.insert(out.end(), b, b + 4);
  }
  // The low half goes first: 0x0000000100000002 is written as 02 00 00 00 01 00 00 00.
  void u64(uint64_t v) {
    uint8_t b[8];
    put32(b, static_cast<uint32_t>(v));
    put32(b + 4, static_cast<uint32_t>(v >> 32));
    out.insert(out.end(), b, b + 8);
  }
  // A two-byte length, then the bytes: "abc" becomes 03 00 61 62 63. The length must fit 16 bits,
  // so n may be at most 65535.
  void bytes(const void* p, size_t n) {
    uint8_t b[2];
    put16(b, static_cast<uint16_t>(n));
    out.insert(out.end(), b, b + 2);
    const uint8_t* q = static_cast<const uint8_t*>(p);
    out.insert(out.end(), q, q + n);
  }
  void text(const std::string& s) { bytes(s.data(), s.size()); }
  void bag(const BagMark& b) {
    text(b.path);
    u64(b.device);
    u64(b.inode);
    u64(b.born);
    u64(b.offset);
    u32(b.parts);
  }
  void file(const FileMark& f) {
    u64(f.device);
    u64(f.inode);
    u64(f.born);
    u64(f.before);
    u64(f.after);
  }
  std::vector<uint8_t> out;
};

// A failed read is remembered: from then on each read gives zero or empty and the position stays
// put. Decoders can therefore read straight through and ask ok() at the end. The bytes are held by
// reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == in_.size(); }
  uint8_t u8() { return take(1) ? in_[at_ - 1] : 0; }
  uint32_t u32() {
    if (!take(4)) return 0;
    return get32(in_.data() + at_ - 4);
  }
  uint64_t u64() {
    if (!take(8)) return 0;
    const uint8_t* b = in_.data() + at_ - 8;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return get32(b) | uint64_t{get32(b + 4)} << 32;
  }
  std::vector<uint8_t> bytes() {
    if (!take(2)) return {};
    size_t n = get16(in_.data() + at_ - 2);
    if (!take(n)) return {};
    return std::vector<uint8_t>(in_.begin() + static_cast<ptrdiff_t>(at_ - n),
                                in_.begin() + static_cast<ptrdiff_t>(at_));
  }
  std::string text() {
    std::vector<uint8_t> b = bytes();
    return std::string(b.begin(), b.end());
  }
  BagMark bag() {
    BagMark b;
    b.path = text();
    b.device = u64();
    b.inode = u64();
    b.born = u64();
    b.offset = u64();
    b.parts = u32();
    return b;
  }
  FileMark file() {
    FileMark f;
    f.device = u64();
    f.inode = u64();
    f.born = u64();
    f.before = u64();
    f.after = u64();
    return f;
  }

 private:
  // The position never passes the size, so the subtraction cannot wrap. With 10 bytes and the
  // position at 8, a request for 4 finds 2 left and fails, leaving the position at 8.
  bool take(size_t n) {
    if (!ok_ || in_.size() - at_ < n) return ok_ = false;
    at_ += n;
    return true;
  }
  const std::vector<uint8_t>& in_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

// The bag's fields do not lie as Writer::bag lays them: its identity comes last, after in_part.
// heads_between is left out, as only merge_marks fills it.
std::vector<uint8_t> encode_mark(const OutputMark& m) {
  Writer w;
  w.u8(kMarkVersion);
  w.u8(static_cast<uint8_t>(m.kind));
  w.u8(m.end_marker);
  w.text(m.path);
  w.text(m.index_path);
  w.file(m.data);
  w.file(m.index);
  w.bytes(m.head_before.data(), m.head_before.size());
  w.bytes(m.head_after.data(), m.head_after.size());
  w.text(m.bag.path);
  w.u64(m.bag.offset);
  w.u32(m.bag.parts);
  w.u8(m.in_part ? 1 : 0);
  w.u64(m.bag.device);
  w.u64(m.bag.inode);
  w.u64(m.bag.born);
  // A member is not moved by a plain return, so the move is spelled out to spare a copy.
  return std::move(w.out);
}

// On false the mark may be partly filled and must not be used.
bool decode_mark(const std::vector<uint8_t>& bytes, OutputMark* m) {
  Reader r(bytes);
  if (r.u8() != kMarkVersion) return false;
  const uint8_t kind = r.u8();
  // Checked before the cast, so that no value outside the enum reaches code that chooses by kind.
  if (kind != static_cast<uint8_t>(OutputKind::squish_base) &&
      kind != static_cast<uint8_t>(OutputKind::packet))
    return false;
  m->kind = static_cast<OutputKind>(kind);
  m->end_marker = r.u8();
  m->path = r.text();
  m->index_path = r.text();
  m->data = r.file();
  m->index = r.file();
  m->head_before = r.bytes();
  m->head_after = r.bytes();
  m->bag.path = r.text();
  m->bag.offset = r.u64();
  m->bag.parts = r.u32();
  m->in_part = r.u8() != 0;
  m->bag.device = r.u64();
  m->bag.inode = r.u64();
  m->bag.born = r.u64();
  // Bytes left over count as a failure too, as they mean another layout than this one.
  return r.ok() && r.at_end() && !m->path.empty();
}

std::vector<uint8_t> encode_commit(const CommitNote& note) {
  Writer w;
  w.u8(kCommitVersion);
  for (const std::vector<BagMark>* bags : {&note.done, &note.in_hand}) {
    w.u32(static_cast<uint32_t>(bags->size()));
    for (const BagMark& bag : *bags) w.bag(bag);
  }
  w.u32(static_cast<uint32_t>(note.skips.size()));
  for (const SkipMark& skip : note.skips) {
    w.u32(static_cast<uint32_t>(skip.outputs.size()));
    for (const std::string& output : skip.outputs) w.text(output);
    w.u8(skip.through_part ? 1 : 0);
    w.u32(static_cast<uint32_t>(skip.bags.size()));
    for (const BagMark& bag : skip.bags) w.bag(bag);
  }
  return std::move(w.out);
}

// A false return can leave part of the lists in the note; recovery replaces such a note with an
// empty one.
bool decode_commit(const std::vector<uint8_t>& bytes, CommitNote* note) {
  Reader r(bytes);
  *note = CommitNote{};
  if (r.u8() != kCommitVersion) return false;
  for (std::vector<BagMark>* bags : {&note->done, &note->in_hand}) {
    const uint32_t count = r.u32();
    // The test of ok() bounds a wrong count: if it claims a million bags and the bytes end in the
    // third, the loop stops there.
    for (uint32_t i = 0; i < count && r.ok(); ++i) bags->push_back(r.bag());
  }
  const uint32_t skips = r.u32();
  for (uint32_t i = 0; i < skips && r.ok(); ++i) {
    SkipMark skip;
    const uint32_t outputs = r.u32();
    for (uint32_t j = 0; j < outputs && r.ok(); ++j) skip.outputs.push_back(r.text());
    skip.through_part = r.u8() != 0;
    const uint32_t count = r.u32();
    for (uint32_t j = 0; j < count && r.ok(); ++j) skip.bags.push_back(r.bag());
    note->skips.push_back(std::move(skip));
  }
  return r.ok() && r.at_end();
}

std::vector<uint8_t> encode_bag_opened(const BagMark& bag) {
  Writer w;
  w.u8(kBagOpenedVersion);
  w.bag(bag);
  return std::move(w.out);
}

bool decode_bag_opened(const std::vector<uint8_t>& bytes, BagMark* bag) {
  Reader r(bytes);
  if (r.u8() != kBagOpenedVersion) return false;
  *bag = r.bag();
  return r.ok() && r.at_end();
}

// Two marks of one base, growing it from 1000 to 1200 and then to 1500 bytes, become one from 1000
// to 1500. With heads A to B and B to C, the result keeps A before, C after and B between. Outputs
// stay in the order of their first marks.
std::vector<OutputMark> merge_marks(const std::vector<OutputMark>& in_order) {
  std::vector<OutputMark> merged;
  for (const OutputMark& mark : in_order) {
    // The pointer into the vector stays valid because the vector grows only when nothing was
    // found, and that branch goes on to the next mark.
    OutputMark* first = nullptr;
    for (OutputMark& m : merged)
      if (m.kind == mark.kind && m.path == mark.path) first = &m;
    if (!first) {
      merged.push_back(mark);
      continue;
    }
    // Must come before head_after is replaced below, or the head in between would be lost.
    if (first->head_after != mark.head_after) first->heads_between.push_back(first->head_after);
    first->data.after = mark.data.after;
    first->index.after = mark.index.after;
    first->head_after = mark.head_after;
    first->bag = mark.bag;
    first->in_part = mark.in_part;
  }
  return merged;
}

// Fills the identity and the length before, and leaves `after` to the caller. On false the file
// mark is untouched.
bool mark_file(const std::string& path, FileMark* file) {
  platform::FileIdentity id;
  if (!platform::identify(path, &id)) return false;
  file->device = id.device;
  file->inode = id.inode;
  file->born = id.born;
  file->before = id.size;
  return true;
}

}  // namespace glomby

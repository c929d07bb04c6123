// What the commit journal holds. Of an output, before the gateway changes
// it in a sync window: the file as it lies on disk, and what the coming
// write-back will leave there, enough to cut the output back to where it
// was and to see that another program has changed it since. In a commit:
// the bags whose deliveries are all on disk, and how far the bags in hand
// were delivered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace glomby {

enum class OutputKind : uint8_t { squish_base = 1, packet = 2 };

// One file of an output. A file that does not exist has no identity.
struct FileMark {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t born = 0;  // see platform/file_identity.h
  uint64_t before = 0;  // its length before the write-back
  uint64_t after = 0;   // its length after it
};

// A bag named in a commit, by path and identity (a file renamed over its
// name is another bag).
struct BagMark {
  std::string path;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t born = 0;
  // In hand: the article being read begins at `offset`, and its first
  // `parts` parts are delivered.
  uint64_t offset = 0;
  uint32_t parts = 0;
};

struct OutputMark {
  OutputKind kind = OutputKind::packet;
  std::string path;        // the data file of a base, or the packet
  std::string index_path;  // a base's index; empty for a packet
  FileMark data;
  FileMark index;
  // A base: its 256-byte header before and after. A packet: its header
  // (as far as it is written), the same before and after.
  std::vector<uint8_t> head_before;
  std::vector<uint8_t> head_after;
  // Of a mark merged from several write-backs: the heads that those before
  // the last left (not in the journal; see merge_marks).
  std::vector<std::vector<uint8_t>> heads_between;
  uint8_t end_marker = 0;  // a packet: the size of its end marker
  // How far the bags were read when the write-back was made: what it
  // delivers comes from before this point (the bag in hand, its article
  // at `offset` with `parts` parts dispatched before).
  BagMark bag;
  bool in_part = false;  // made while the next part was being dispatched
};

std::vector<uint8_t> encode_mark(const OutputMark& mark);
// False when `bytes` is not a mark (the journal's checksum makes that a
// fault of a newer or older program, not of the disk).
bool decode_mark(const std::vector<uint8_t>& bytes, OutputMark* mark);

// Folds the marks of later write-backs into the first of each output:
// the result has one mark per output, with the state before the first
// write-back and after the last, and the heads left between them.
std::vector<OutputMark> merge_marks(const std::vector<OutputMark>& in_order);

// An output that another program changed after a crash while it held the
// gateway's uncommitted deliveries (or, after a stop that gave up one
// base's write-back, the others written in that window): they stay, so the
// bags read again must not deliver them once more. Deliveries to `outputs` are passed over
// while the reading is in one of `bags` (in the order they were read): in
// the last of them only before its offset and parts (the part there too
// when `through_part`).
struct SkipMark {
  std::vector<std::string> outputs;
  std::vector<BagMark> bags;
  bool through_part = false;
};

struct CommitNote {
  std::vector<BagMark> done;     // delivered whole: to be deleted
  std::vector<BagMark> in_hand;  // delivered up to their offset and parts
  std::vector<SkipMark> skips;
};

// The journal's note that a bag was opened, in the window of the marks
// that may hold its deliveries.
std::vector<uint8_t> encode_bag_opened(const BagMark& bag);
bool decode_bag_opened(const std::vector<uint8_t>& bytes, BagMark* bag);

std::vector<uint8_t> encode_commit(const CommitNote& note);
bool decode_commit(const std::vector<uint8_t>& bytes, CommitNote* note);

// Reads the identity and length of `path` into `file`; false when it does
// not exist.
bool mark_file(const std::string& path, FileMark* file);

}  // namespace glomby

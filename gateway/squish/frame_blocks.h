// The frames a base gathers between its write-backs, in blocks that never
// move once made: a base that grows adds a block instead of copying all it
// holds into a larger one, which for a base of a few megabytes was most of
// the cost of gathering. A frame lies whole in one block; the blocks double
// in size up to kLargestBlock, so that what is allocated stays within twice
// what is held, and the first is the size of the first frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace glomby {

class FrameBlocks {
 public:
  static constexpr size_t kLargestBlock = 1024 * 1024;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Memory the blocks take, as allocated.
  size_t allocated() const { return allocated_; }
  // Room for `count` more bytes in one piece, at offset size(); it stays
  // where it is until clear().
  uint8_t* append(size_t count);
  // Writes every byte, in order, at `offset` of `stream`, with one system
  // call (Stream::write_pieces_at). False on failure, as write_at.
  bool write_at(platform::Stream& stream, uint64_t offset) const;
  // Lets go of the blocks.
  void clear();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t used;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t size_ = 0;
  size_t allocated_ = 0;
};

}  // namespace glomby

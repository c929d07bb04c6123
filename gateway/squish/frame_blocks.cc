/*
 * Hands out room at the tail of the newest block and later writes the blocks' used parts as one
 * gapless run.
 */
#include "gateway/squish/frame_blocks.h"

#include <algorithm>
#include <sys/uio.h>

namespace glomby {

uint8_t* FrameBlocks::append(size_t count) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < count) {
    // Frames of 300, 500 and 100 bytes from empty get blocks of 300, 500 and 800.
    const size_t size = std::max(count, std::min(allocated_, kLargestBlock));
    // Not value-initialized: every byte is written before it is read.
    blocks_.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[size]), 0, size});
    allocated_ += size;
  }
  Block& block = blocks_.back();
  uint8_t* at = block.bytes.get() + block.used;
  block.used += count;
  size_ += count;
  return at;
}

bool FrameBlocks::write_at(platform::Stream& stream, uint64_t offset) const {
  std::vector<struct iovec> pieces;
  pieces.reserve(blocks_.size());
  // Taking `used`, not `size`, keeps a block's abandoned tail out of the file.
  for (const Block& block : blocks_) pieces.push_back({block.bytes.get(), block.used});
  return stream.write_pieces_at(offset, pieces.data(), pieces.size());
}

void FrameBlocks::clear() {
  // The swap frees the vector's own storage too; pointers from append() dangle afterwards.
  std::vector<Block>().swap(blocks_);
  size_ = 0;
  allocated_ = 0;
}

}  // namespace glomby

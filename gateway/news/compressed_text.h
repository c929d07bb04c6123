// Compressed news batches (compress, gzip, bzip2, xz), decompressed while
// they are read, in bounded memory and without a temporary file. The one
// place that uses the decompression library.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "gateway/news/bag_text.h"
#include "platform/stream.h"

namespace glomby {

// The memory of the ring of decompressed blocks between the two threads.
constexpr size_t kDecompressedRingSize = 16 * 32 * 1024;

// The rings of the compressed batches that decompress at once (the one
// being read and those decompressing ahead of it). A run keeps them and
// lends them out again, so that a batch costs no allocation of its own
// (and no page faults on fresh pages).
class RingPool {
 public:
  char* take();  // a ring of kDecompressedRingSize bytes that nobody holds
  void give_back(char* ring);

 private:
  std::vector<std::unique_ptr<char[]>> rings_;
  std::vector<char*> free_;
};

// True when `bytes` (the first `count` bytes of a bag) begin with the magic
// number of one of the four formats.
bool has_compressed_magic(const char* bytes, size_t count);

// The decompressed text of the rest of `bag`, made on a thread of its own a
// few blocks ahead of the reader. When the data is damaged or cut short,
// the text ends early, after all that came before the damage, with failed()
// set and reason() saying why. The bag stream belongs to that thread until
// this object is destroyed.
class CompressedText : public BagText {
 public:
  // `ring` holds kDecompressedRingSize bytes, unused by anything else while
  // this object lives.
  CompressedText(platform::Stream& bag, char* ring);
  ~CompressedText() override;

  const std::string& reason() const { return reason_; }

 protected:
  void refill() override;

 private:
  struct Library;  // the library's reader and the blocks between the threads

  std::unique_ptr<Library> library_;
  std::string reason_;
};

}  // namespace glomby

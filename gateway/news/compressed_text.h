// Compressed news batches (compress, gzip, bzip2, xz), decompressed while
// they are read, in bounded memory and without a temporary file. The one
// place that uses the decompression library.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "gateway/news/bag_text.h"
#include "platform/stream.h"

namespace glomby {

// True when `bytes` (the first `count` bytes of a bag) begin with the magic
// number of one of the four formats.
bool has_compressed_magic(const char* bytes, size_t count);

// The decompressed text of the rest of `bag`. When the data is damaged or
// cut short, the text ends early with failed() set and reason() saying why.
class CompressedText : public BagText {
 public:
  explicit CompressedText(platform::Stream& bag);
  ~CompressedText() override;

  const std::string& reason() const { return reason_; }

 protected:
  void refill() override;

 private:
  struct Library;  // the library's reader and our read callback's state
  void fail(const char* why);

  std::unique_ptr<Library> library_;
  std::string reason_;
};

}  // namespace glomby

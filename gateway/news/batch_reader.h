// A bag as a news server's batcher leaves it: a plain "#! rnews" batch, or
// one compressed by compress, gzip, bzip2 or xz (labelled "#! cunbatch",
// "#! gunbatch" or "#! zunbatch", "#! bunbatch", "#! xunbatch", or just
// beginning with the format's magic number).
#pragma once
#include <memory>
#include <string>

#include "platform/stream.h"

namespace glomby {

struct Run;

enum class BatchEnd {
  read,      // read to its end
  damaged,   // compressed data damaged or cut short: read up to there
  not_news,  // a "#!" line of something else: not read at all
};

struct BatchOutcome {
  BatchEnd end = BatchEnd::read;
  std::string reason;  // why a damaged batch could not be read on
};

class CompressedText;
class RingPool;

// A bag's batch from the moment the bag is opened: its kind told from its
// first bytes and, when it is compressed, its decompression begun on a
// worker of its own, so that it can run ahead while earlier bags are read.
// Reads the stream, which must outlive it; a compressed batch holds a ring
// of `rings` until it is destroyed, which stops its worker.
class Batch {
 public:
  enum class Kind { plain, labelled, compressed, other };

  Batch(platform::Stream& bag, RingPool& rings);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  friend BatchOutcome read_batch(Run& run, Batch& batch);

  platform::Stream& bag_;
  RingPool& rings_;
  Kind kind_;
  char* ring_ = nullptr;
  std::unique_ptr<CompressedText> text_;
};

// Reads the batch and dispatches every complete article in it. The article
// a damage cuts short is not dispatched (its earlier parts may have been).
BatchOutcome read_batch(Run& run, Batch& batch);

}  // namespace glomby

// A bag as a news server's batcher leaves it: a plain "#! rnews" batch, or
// one compressed by compress, gzip, bzip2 or xz (labelled "#! cunbatch",
// "#! gunbatch" or "#! zunbatch", "#! bunbatch", "#! xunbatch", or just
// beginning with the format's magic number).
#pragma once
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

// Reads the bag, decompressing it when it is compressed, and dispatches
// every complete article in it. The article a damage cuts short is not
// dispatched (its earlier parts may have been).
BatchOutcome read_batch(Run& run, platform::Stream& bag);

}  // namespace glomby

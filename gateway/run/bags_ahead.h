// Bags taken out of the inbound before their turn: claimed, opened and
// their batch begun, so that a compressed bag decompresses on a worker of
// its own while the bags before it are read. A bag taken ahead is not in
// hand: nothing of it is read, counted or noted in the journal until its
// turn. A run that stops gives it its name back like every bag it keeps; a
// run that is killed leaves its claim, which the next run takes up and
// reads from its start.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gateway/news/batch_reader.h"
#include "gateway/run/bag_claim.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

// Bags taken ahead at most. Two keep three decompressions going at once,
// enough that inflating gzip, which is slower than reading what it gives,
// no longer holds the reader up.
constexpr size_t kMostBagsAhead = 2;

struct TakenBag {
  std::string path;     // the bag by its name in the inbound, as logged
  std::string reading;  // where it is read: its claim, or `path`
  std::unique_ptr<platform::Stream> stream;  // none: gone, or not opened
  std::unique_ptr<Batch> batch;              // begun on `stream`
  bool open_at_turn = false;  // claimed ahead when no descriptor was left
};

// The bag `bags[index]`: the one taken ahead for it, or else taken out
// now; then as many of the bags after it as run.files.bags_ahead allows
// are taken ahead. A bag without a stream could not be opened (another
// program holds it, or another run claimed it): it has its name again.
// Too many open files stops the run only for the bag whose turn it is.
TakenBag take_bag(Run& run, const std::vector<BagEntry>& bags, size_t index);

// Stops the batches of the bags taken ahead, closes the bags and gives
// them their names back.
void drop_bags_ahead(Run& run);

}  // namespace glomby

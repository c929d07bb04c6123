// The bags taken ahead are run.bags_ahead, always the ones right after the
// bag whose turn it is, in the order of the list. Opening ahead fails
// quietly on too many open files: the bag is opened again at its turn,
// where running out of descriptors stops the run as for any bag.
#include "gateway/run/bags_ahead.h"

#include "gateway/run/run.h"
#include "gateway/run/share_open.h"

namespace glomby {

namespace {

constexpr char kPathSeparator = '/';

// The path the bag is read at: claimed when it is to be deleted, else
// where it lies (a dead run's claim given its name back first). Empty when
// the bag is gone.
std::string place_to_read(Run& run, const BagEntry& entry, const std::string& path) {
  const std::string& inbound = *run.config.settings.inbound;
  if (run.config.settings.delete_bags) return claim_bag(run, inbound, entry);
  const std::string lying = inbound + kPathSeparator + entry.source;
  if (entry.source == entry.name || !unclaim_bag(lying, path)) return lying;
  return path;
}

// One attempt: a bag that another program holds is left for the next run
// (its holder, usually another run, delivers it), not waited for. A stop
// on too many open files gives the claim back as for the bag in hand.
void open_now(Run& run, TakenBag& bag) {
  run.bag_path = bag.path;
  if (bag.reading != bag.path) run.bag_claim = bag.reading;
  run.retry_count = 0;
  platform::OpenCause cause;
  bag.stream = share_open(run, bag.reading, "rb", &cause);
  run.bag_path.clear();
  run.bag_claim.clear();
}

// The bag opened, its batch begun; one that cannot be opened gets its
// name back.
void begin(Run& run, TakenBag& bag) {
  bag.open_at_turn = false;
  if (!bag.stream) {
    if (bag.reading != bag.path) unclaim_bag(bag.reading, bag.path);
    bag.reading.clear();
    return;
  }
  bag.batch = std::make_unique<Batch>(*bag.stream, run.decompressed_rings);
}

TakenBag take_out(Run& run, const BagEntry& entry, bool ahead) {
  TakenBag bag;
  bag.path = *run.config.settings.inbound + kPathSeparator + entry.name;
  bag.reading = place_to_read(run, entry, bag.path);
  if (bag.reading.empty()) return bag;
  if (!ahead) {
    open_now(run, bag);
  } else {
    platform::OpenCause cause;
    bag.stream = try_share_open(run, bag.reading, "rb", &cause);
    if (!bag.stream && cause == platform::OpenCause::too_many_open_files) {
      bag.open_at_turn = true;
      return bag;
    }
  }
  begin(run, bag);
  return bag;
}

}  // namespace

TakenBag take_bag(Run& run, const std::vector<BagEntry>& bags, size_t index) {
  std::deque<TakenBag>& ahead = run.bags_ahead;
  TakenBag bag;
  if (ahead.empty()) {
    bag = take_out(run, bags[index], false);
  } else {
    bag = std::move(ahead.front());
    ahead.pop_front();
    if (bag.open_at_turn) {
      open_now(run, bag);
      begin(run, bag);
    }
  }
  for (size_t next = index + 1 + ahead.size();
       next < bags.size() && ahead.size() < run.files.bags_ahead; ++next) {
    ahead.push_back(take_out(run, bags[next], true));
    if (ahead.back().open_at_turn) break;
  }
  return bag;
}

void drop_bags_ahead(Run& run) {
  for (TakenBag& bag : run.bags_ahead) {
    bag.batch.reset();
    if (bag.stream) bag.stream->close();
    if (!bag.reading.empty() && bag.reading != bag.path) unclaim_bag(bag.reading, bag.path);
  }
  run.bags_ahead.clear();
}

}  // namespace glomby

// A claim is named ".glomby-<pid>-<n>-<bag name>": hidden, so that the
// bag search never takes it for a bag, and with the process id, so that a
// later run can tell a claim of a run still at work from one that a killed
// run left. <n> counts the claims of the run, as a bag of a dead run and a
// new bag of the same name may both be claimed in one run.
#include "gateway/run/bag_claim.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "gateway/run/run.h"
#include "platform/directory.h"
#include "platform/process.h"

namespace glomby {

namespace {

constexpr char kClaimPrefix[] = ".glomby-";

// The pid and the bag name of a claim; false when `file` is none.
bool parse_claim(const std::string& file, long* pid, std::string* name) {
  const char* at = file.c_str() + sizeof kClaimPrefix - 1;
  char* end = nullptr;
  *pid = strtol(at, &end, 10);
  if (end == at || *end != '-') return false;
  at = end + 1;
  strtoul(at, &end, 10);
  if (end == at || *end != '-' || end[1] == '\0') return false;
  *name = end + 1;
  return true;
}

}  // namespace

std::vector<BagEntry> list_bags(const std::string& inbound, int* error) {
  std::vector<BagEntry> bags;
  for (std::string& name : platform::find_bags(inbound, error)) bags.push_back({name, name});
  for (std::string& file : platform::find_named(inbound, kClaimPrefix, "")) {
    long pid = 0;
    std::string name;
    if (parse_claim(file, &pid, &name) && !platform::process_running(pid))
      bags.push_back({std::move(name), std::move(file)});
  }
  std::stable_sort(bags.begin(), bags.end(),
                   [](const BagEntry& a, const BagEntry& b) { return a.name < b.name; });
  return bags;
}

std::string claim_bag(Run& run, const std::string& inbound, const BagEntry& bag) {
  const std::string claimed = inbound + "/" + kClaimPrefix + std::to_string(getpid()) + "-" +
                              std::to_string(++run.claims) + "-" + bag.name;
  // No other program writes to a name of ours, so a claim is never replaced.
  if (!platform::rename_no_replace(inbound + "/" + bag.source, claimed)) return {};
  return claimed;
}

bool unclaim_bag(const std::string& claimed, const std::string& original) {
  return platform::rename_no_replace(claimed, original);
}

}  // namespace glomby

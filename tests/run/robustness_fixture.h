// A news system for robustness runs: a configuration of Squish areas and
// links of several packet kinds, an inbound of many small articles in
// several bags, each article carrying a token of its own, and a check that
// reads every base and packet back and says what is missing, doubled,
// misplaced or malformed.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace robustness {

// An area line: a Squish area when `base` is set, else packets only.
struct AreaSpec {
  std::string name;
  std::string base;                // name of the base under "bases/"; empty: none
  std::vector<std::string> links;  // addresses as the configuration writes them
};

// Four areas over links of the three binary kinds and one ASCII link:
// 2:280/11 (2.2), +2:280/12 (2+), S2:280/13 (stoneage), *2:280/14 (ASCII).
std::vector<AreaSpec> standard_areas();

// The inbound: `articles` articles over `bags` bags of equal size, after a
// first bag of `first_bag` more articles when that is not 0. Article n is
// posted to area n % 4 of the area list, and every fifth also to the next
// area; articles of the first bag go to every area.
// With `last_area_from`, the last area of the list gets articles only from
// that article on (its articles before go to the others).
struct FeedShape {
  unsigned articles = 3000;
  unsigned bags = 6;
  unsigned first_bag = 0;
  unsigned last_area_from = 0;
};

// The token that only article `n` carries in its body.
std::string token(unsigned n);

struct Delivery {
  bool exactly_once = false;  // else at least once
  bool complete = true;       // every article delivered (else only what is there is checked)
};

class NewsSystem {
 public:
  NewsSystem(std::vector<AreaSpec> areas, FeedShape feed, const std::string& settings);

  // gate.cfg again, with other settings lines.
  void configure(const std::string& settings);
  // Writes the bags into the inbound.
  void write_inbound();

  // Runs glomby on the system to its end.
  testing_support::ProgramResult run(const testing_support::ProgramOptions& options = {});
  // Starts glomby without waiting for it (console output dropped), with
  // `open_files` as its descriptor limit when that is not 0.
  pid_t start(uint64_t open_files = 0) const;

  // Every fault of the outputs: a base the independent reader finds
  // unsound, a packet that does not read from its header to its end
  // marker, a busy flag left behind, an article missing from one of its
  // areas (in the base and in each link's packet) when `complete`, one
  // delivered more than once when `exactly_once`, one delivered to an area
  // it was not posted to.
  std::vector<std::string> faults(Delivery delivery) const;

  // The bags left in the inbound (not the journal a stopped run leaves).
  std::vector<std::string> bags_left() const;
  // Bytes in the bases and the outbound: how far the runs have come.
  uint64_t output_bytes() const;
  std::vector<std::string> log() const;
  std::string base_path(const std::string& base) const;  // without extension
  std::string packet_path(const std::string& link) const;
  // The articles of the inbound's bags, as generated.
  unsigned article_count() const { return feed_.first_bag + feed_.articles; }

  testing_support::Scratch scratch;

 private:
  std::vector<unsigned> areas_of(unsigned article) const;

  std::vector<AreaSpec> areas_;
  FeedShape feed_;
};

// The packet file name of a link address such as "+2:280/12.0@fidonet".
std::string packet_name(const std::string& link);

// Ends a started run with SIGKILL once the system's outputs have grown by
// `bytes`; returns true when it was still running and so was killed. The
// point follows the run's progress, not the clock, so it lands inside the
// run on a fast machine as on a slow one.
bool kill_at_output(pid_t pid, const NewsSystem& system, uint64_t bytes);

// Waits for a started run; returns its exit code (-1 when signalled).
int wait_for(pid_t pid);

}  // namespace robustness

/*
 * Sets up a news system in a scratch directory, runs glomby on it to its end or up to a kill, and
 * compares the bases and packets left on disk with what was posted. areas_of() decides where an
 * article goes both for the Newsgroups lines and for the places faults() expects, so the two sides
 * cannot drift apart. The feed follows from the article numbers alone, so write_inbound() can post
 * the same articles again. A process from start() must be reaped through kill_at_output() or
 * wait_for(), and faults() needs a system no run is still writing to, whereas output_bytes() also
 * serves during a run.
 */
#include "tests/run/robustness_fixture.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "tests/support/packet_reader.h"
#include "tests/support/squish_reader.h"

namespace robustness {

using testing_support::list_dir;
using testing_support::read_file;

namespace {

constexpr unsigned kShownPerPlace = 5;  // faults listed one by one per place

// Zero padding keeps name order equal to bag order: 0 gives 0000.bag and 12 gives 0012.bag.
std::string bag_name(unsigned number) {
  char name[16];
  snprintf(name, sizeof name, "%04u.bag", number);
  return name;
}

// The article numbers of the tokens in `text`, in order.
std::vector<unsigned> tokens_in(const std::string& text) {
  std::vector<unsigned> found;
  // The search resumes one character after each B, so a B in ordinary text cannot hide a token
  // that follows it.
  for (size_t at = text.find('B'); at != std::string::npos; at = text.find('B', at + 1)) {
    // A token takes 8 characters, B, six digits and a semicolon; the length test comes first so
    // that text[at + 7] stays inside the text.
    if (at + 8 > text.size() || text[at + 7] != ';') continue;
    unsigned n = 0;
    bool digits = true;
    for (size_t i = at + 1; i < at + 7; ++i) {
      if (text[i] < '0' || text[i] > '9') digits = false;
      // A non-digit leaves a meaningless n here, which is dropped below because digits is then
      // false.
      n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (digits) found.push_back(n);
  }
  return found;
}

// Returns the fifth line of an ASCII message, or an empty string when fewer than five lines end in
// a carriage return.
std::string ascii_area_line(const std::string& message) {
  size_t at = 0;
  for (int line = 0; line < 4; ++line) {
    at = message.find('\r', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  size_t end = message.find('\r', at);
  return end == std::string::npos ? "" : message.substr(at, end - at);
}

// "AREA:rb.beta" before the first carriage return gives "rb.beta". Without that line the result is
// empty, faults() files the tokens under a place nothing was posted to, and they show up as
// misplaced.
std::string packed_area_line(const std::string& text) {
  if (text.rfind("AREA:", 0) != 0) return "";
  size_t end = text.find('\r');
  return end == std::string::npos ? "" : text.substr(5, end - 5);
}

}  // namespace

// The order counts, since areas_of() picks areas by index. Links 11 and 13 each serve two areas,
// so one packet mixes areas and faults() has to tell places apart by packet and area.
std::vector<AreaSpec> standard_areas() {
  return {
      {"rb.alpha", "alpha", {"2:280/11.0@fidonet", "+2:280/12.0@fidonet"}},
      {"rb.beta", "beta", {"S2:280/13.0@fidonet"}},
      {"rb.gamma", "gamma", {}},
      {"rb.delta", "", {"2:280/11.0@fidonet", "S2:280/13.0@fidonet", "*2:280/14.0@fidonet"}},
  };
}

// Must stay in step with tokens_in(), which accepts exactly six digits: article numbers may not
// exceed 999999.
std::string token(unsigned n) {
  char text[16];
  snprintf(text, sizeof text, "B%06u;", n);
  return text;
}

// For "+2:280/12.0@fidonet" the prefix is skipped, net 280 is hex 0118 and node 12 is 000c, giving
// 0118000c.OUT. The zone is parsed but does not enter the name; a point other than 0, or an empty
// link, throws.
std::string packet_name(const std::string& link) {
  const char prefix = link.empty() ? ' ' : link[0];
  const bool ascii = prefix == '*';
  const size_t digits = (prefix == '+' || prefix == 'S' || prefix == '*' || prefix == '#') ? 1 : 0;
  unsigned zone = 0, net = 0, node = 0, point = 0;
  if (sscanf(link.c_str() + digits, "%u:%u/%u.%u", &zone, &net, &node, &point) != 4 || point != 0)
    throw std::invalid_argument("no node address: " + link);
  char name[32];
  snprintf(name, sizeof name, "%04x%04x.%s", net, node, ascii ? "3UT" : "OUT");
  return name;
}

NewsSystem::NewsSystem(std::vector<AreaSpec> areas, FeedShape feed, const std::string& settings)
    : areas_(std::move(areas)), feed_(feed) {
  scratch.make_dir("in");
  scratch.make_dir("out");
  scratch.make_dir("bases");
  configure(settings);
  write_inbound();
}

void NewsSystem::configure(const std::string& settings) {
  std::string config = "ADDRESS 2:280/1.0@fidonet\nINBOUND " + scratch.path("in") +
                       "\nOUTBOUND " + scratch.path("out") + "\nLOGFILE " +
                       scratch.path("gate.log") + "\n" + settings;
  // The line order here is the index order areas_of() relies on only within the test; an area
  // without links gets a closing bracket in their place.
  for (const AreaSpec& area : areas_) {
    config += area.base.empty() ? "PECHOI " + area.name + " x _"
                                : "SECHOI " + area.name + " " + base_path(area.base) + " _";
    if (area.links.empty()) config += " ]";
    for (const std::string& link : area.links) config += " " + link;
    config += "\n";
  }
  scratch.write("gate.cfg", config);
}

std::vector<unsigned> NewsSystem::areas_of(unsigned article) const {
  std::vector<unsigned> areas;
  const unsigned count = static_cast<unsigned>(areas_.size());
  if (article < feed_.first_bag) {
    for (unsigned a = 0; a < count; ++a) areas.push_back(a);
    return areas;
  }
  // Until last_area_from is reached the last area is left out of the rotation, unless it is the
  // only one.
  const unsigned open = feed_.last_area_from > article && count > 1 ? count - 1 : count;
  areas.push_back(article % open);
  // With four open areas, article 15 goes to area 3 and wraps round to area 0. With a single open
  // area the second posting would repeat the first, hence the test.
  if (article % 5 == 0 && open > 1) areas.push_back((article + 1) % open);
  return areas;
}

void NewsSystem::write_inbound() {
  std::vector<std::pair<unsigned, unsigned>> ranges;  // [first, end) of each bag
  if (feed_.first_bag) ranges.push_back({0, feed_.first_bag});
  // The division needs at least one bag and rounds down; the last bag takes the remainder, so 20
  // articles in 3 bags make 6, 6 and 8.
  const unsigned per_bag = feed_.articles / feed_.bags;
  for (unsigned b = 0; b < feed_.bags; ++b) {
    unsigned first = feed_.first_bag + b * per_bag;
    unsigned end = b + 1 == feed_.bags ? feed_.first_bag + feed_.articles : first + per_bag;
    ranges.push_back({first, end});
  }
  for (size_t b = 0; b < ranges.size(); ++b) {
    std::string bag;
    for (unsigned n = ranges[b].first; n < ranges[b].second; ++n) {
      std::string groups;
      for (unsigned a : areas_of(n)) groups += (groups.empty() ? "" : ",") + areas_[a].name;
      bag += testing_support::rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: " + groups +
                                    "\nSubject: Article " + std::to_string(n) +
                                    "\nDate: Mon, 2 Aug 1993 14:22:05 GMT\n\n" + token(n) +
                                    " body line\nsecond line\n");
    }
    scratch.write("in/" + bag_name(static_cast<unsigned>(b)), bag);
  }
}

testing_support::ProgramResult NewsSystem::run(const testing_support::ProgramOptions& options) {
  return testing_support::run_glomby({scratch.path("gate.cfg")}, options);
}

pid_t NewsSystem::start(uint64_t open_files) const {
  // Built before the fork, so the child need not allocate memory between fork and exec.
  const std::string config = scratch.path("gate.cfg");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (open_files != 0) {
      const struct rlimit limit = {open_files, open_files};
      // The child leaves through _exit, which neither flushes stdio buffers copied from the test
      // process nor runs its exit handlers. wait_for() shows 126 for a refused limit and 127 for a
      // failed exec.
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(GLOMBY_PATH, GLOMBY_PATH, config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::vector<std::string> NewsSystem::faults(Delivery delivery) const {
  std::vector<std::string> faults;
  // Deliveries seen, by place ("base alpha", "0118000b.OUT rb.alpha") and article.
  std::map<std::string, std::map<unsigned, unsigned>> seen;

  for (const AreaSpec& area : areas_) {
    if (area.base.empty()) continue;
    testing_support::SquishBase base = testing_support::read_squish_base(base_path(area.base));
    for (const std::string& fault : base.faults) faults.push_back("base " + area.base + ": " + fault);
    // Tokens are counted even when the reader reported faults, so damage and lost articles appear
    // in one list.
    auto& counts = seen["base " + area.base];
    for (const testing_support::SquishMessage& m : base.messages)
      for (unsigned n : tokens_in(m.text)) ++counts[n];
  }

  for (const std::string& name : list_dir(scratch.path("out"))) {
    const std::string bytes = read_file(scratch.path("out/" + name));
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bsy") {
      faults.push_back("busy flag left: " + name);
    } else if (name.size() > 4 && name.substr(name.size() - 4) == ".3UT") {
      testing_support::AsciiLayout layout = testing_support::ascii_layout(bytes);
      if (!layout.whole) faults.push_back("packet " + name + " does not end in its end marker");
      for (const std::string& m : layout.messages)
        for (unsigned n : tokens_in(m)) ++seen[name + " " + ascii_area_line(m)][n];
    } else {
      // Any outbound file that is neither a busy flag nor an ASCII packet is read as a binary
      // packet.
      testing_support::PacketLayout layout = testing_support::binary_layout(bytes);
      if (!layout.whole)
        faults.push_back("packet " + name + " does not read to its end marker (stops at " +
                         std::to_string(layout.end) + " of " + std::to_string(bytes.size()) + ")");
      for (const testing_support::PackedMessage& m : testing_support::packed_messages(bytes))
        for (unsigned n : tokens_in(m.text)) ++seen[name + " " + packed_area_line(m.text)][n];
    }
  }

  // Keys must be spelled exactly as in seen. In the standard areas article 5 goes to rb.beta and
  // rb.gamma, which expects it in "base beta", "0118000d.OUT rb.beta" and "base gamma".
  std::map<std::string, std::set<unsigned>> expected;
  for (unsigned n = 0; n < article_count(); ++n) {
    for (unsigned a : areas_of(n)) {
      const AreaSpec& area = areas_[a];
      if (!area.base.empty()) expected["base " + area.base].insert(n);
      for (const std::string& link : area.links)
        expected[packet_name(link) + " " + area.name].insert(n);
    }
  }
  // The comparison below walks seen, so without these empty entries a packet that was never
  // created would go unreported.
  for (const auto& [place, articles] : expected) seen[place];  // places with nothing seen

  for (const auto& [place, counts] : seen) {
    // A place nobody posted to gets an empty set here, which makes each article found there
    // misplaced.
    const std::set<unsigned>& wanted = expected[place];
    unsigned missing = 0, doubled = 0, misplaced = 0;
    // Each kind has its own tally, which goes on counting past the listing limit: 3 missing and 4
    // doubled are all listed, and as 7 exceeds 5 the totals follow.
    auto note = [&](unsigned& tally, const std::string& what) {
      if (++tally <= kShownPerPlace) faults.push_back(place + ": " + what);
    };
    for (unsigned n : wanted) {
      auto found = counts.find(n);
      if (found == counts.end()) {
        if (delivery.complete) note(missing, token(n) + " missing");
      } else if (delivery.exactly_once && found->second > 1) {
        note(doubled, token(n) + " delivered " + std::to_string(found->second) + " times");
      }
    }
    for (const auto& [n, count] : counts)
      if (!wanted.count(n)) note(misplaced, token(n) + " was not posted here");
    if (missing + doubled + misplaced > kShownPerPlace)
      faults.push_back(place + ": " + std::to_string(missing) + " missing, " +
                       std::to_string(doubled) + " doubled, " + std::to_string(misplaced) +
                       " misplaced in all");
  }
  return faults;
}

std::vector<std::string> NewsSystem::bags_left() const {
  return testing_support::bags_in(scratch.path("in"));
}

std::vector<std::string> NewsSystem::log() const {
  return testing_support::log_messages(scratch.read("gate.log"));
}

std::string NewsSystem::base_path(const std::string& base) const {
  return scratch.path("bases/" + base);
}

std::string NewsSystem::packet_path(const std::string& link) const {
  return scratch.path("out/" + packet_name(link));
}

uint64_t NewsSystem::output_bytes() const {
  uint64_t total = 0;
  std::error_code error;
  for (const char* dir : {"bases", "out"}) {
    // The error_code overloads keep a file that vanishes or is renamed by a running glomby from
    // throwing; a file whose size cannot be read is left out of the sum.
    std::filesystem::recursive_directory_iterator it(scratch.path(dir), error), end;
    for (; !error && it != end; it.increment(error)) {
      std::error_code size_error;
      uint64_t size = it->is_regular_file(size_error) ? it->file_size(size_error) : 0;
      if (!size_error) total += size;
    }
  }
  return total;
}

bool kill_at_output(pid_t pid, const NewsSystem& system, uint64_t bytes) {
  // The goal is relative to what is already on disk, so a second kill on the same system counts
  // from what the earlier run left.
  const uint64_t goal = system.output_bytes() + bytes;
  int status = 0;
  while (system.output_bytes() < goal) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended by itself
    usleep(200);
  }
  // The run may have ended since the last poll in the loop; a reaped pid must not be signalled, as
  // the system may reuse it.
  if (waitpid(pid, &status, WNOHANG) == pid) return false;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The run can still finish just before the signal lands, so the wait status decides whether it
  // counts as killed.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace robustness

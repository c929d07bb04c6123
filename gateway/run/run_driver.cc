// Bags are taken in byte order of their names. A bag that was read is not
// deleted at once: it waits, still locked, for the next sync point, so that
// it disappears only when what it delivered is on disk.
#include "gateway/run/run_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "gateway/config/config_reader.h"
#include "gateway/news/batch_reader.h"
#include "gateway/run/bag_aside.h"
#include "gateway/run/bag_claim.h"
#include "gateway/run/bags_ahead.h"
#include "gateway/run/command_line.h"
#include "gateway/run/config_check_command.h"
#include "gateway/run/file_budget.h"
#include "gateway/run/log.h"
#include "gateway/run/recovery.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "gateway/run/sync_point.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
#include "platform/open_file.h"
#include "platform/sharing.h"

namespace glomby {

namespace {

void show_banner() {
  platform::console_set_attribute(platform::kNormalText);
  platform::console_write("\n\rGLOMBY 0.2\n\rCompiled: " __DATE__ " at " __TIME__
                          "\n\r\n\r-- Booting up\n\r");
}

bool any_area_has_links(const Config& config) {
  for (const Area& area : config.areas)
    if (!area.links.empty()) return true;
  return false;
}

// The bag is now the bag in hand; one that a crashed run delivered in part
// is read on where its deliveries end.
void hold_bag(Run& run, const std::string& path, platform::Stream& bag) {
  BagPosition& at = run.bag_position;
  platform::FileIdentity id;
  if (platform::identify(bag.fd(), &id)) {
    at.device = id.device;
    at.inode = id.inode;
    at.born = id.born;
  }
  at.in_hand = true;
  at.article = 0;
  at.parts = 0;
  find_resume(run, path, bag.fd());
  journal_bag_opened(run);
  if (at.resume_at != 0 || at.resume_parts != 0)
    log_line(run, "Reading on %s from byte %llu", path.c_str(),
             static_cast<unsigned long long>(at.resume_at));
}

void process_bags(Run& run) {
  const std::string& inbound = *run.config.settings.inbound;
  int error = 0;
  const std::vector<BagEntry> bags = list_bags(inbound, &error);
  if (error == ENOENT) stop_run(run, "Inbound directory " + inbound + " not found");
  if (error != 0)
    stop_run(run, "Can't read inbound directory " + inbound + ": " + strerror(error));
  for (size_t index = 0; index < bags.size(); ++index) {
    const BagEntry& entry = bags[index];
    platform::console_printf("\n\rProcessing Mailbag %s\n\r", entry.name.c_str());
    log_line(run, "Processing %s/%s", inbound.c_str(), entry.name.c_str());
    TakenBag bag = take_bag(run, bags, index);
    if (!bag.stream) {
      // The colour stays red until the summary, as a sign to the sysop.
      platform::console_set_attribute(platform::kErrorText);
      platform::console_write("Unable to Open Packet!\n\r");
      continue;
    }
    uint64_t size = 0;
    if (bag.stream->size(&size)) run.total_bytes += static_cast<uint32_t>(size);
    run.bag_path = bag.path;
    if (bag.reading != bag.path) run.bag_claim = bag.reading;
    hold_bag(run, bag.path, *bag.stream);
    BatchOutcome outcome = read_batch(run, *bag.batch);
    bag.batch.reset();
    bag_finished(run);
    run.bag_position.in_hand = false;
    run.bag_path.clear();
    run.bag_claim.clear();
    if (outcome.end == BatchEnd::damaged)
      put_bag_aside(run, std::move(bag.stream), bag.reading, bag.path, "Bad batch ",
                    outcome.reason);
    else if (outcome.end == BatchEnd::not_news)
      put_bag_aside(run, std::move(bag.stream), bag.reading, bag.path, "Not a news batch ", "");
    else
      bag_done(run, std::move(bag.stream), bag.reading, bag.path);
  }
}

void log_summary(Run& run) {
  platform::console_set_attribute(platform::kNormalText);
  platform::console_write(" \n\r-- Logging info");
  for (const Area& area : run.config.areas)
    if (area.imported != 0) log_line(run, "Imported %u msgs to %s", area.imported, area.name.c_str());
  if (run.total_imported != 0) {
    unsigned long msgs = run.total_imported;
    unsigned long sec = run.now_time - run.start_time;
    unsigned long per = sec ? sec : 1;  // a run within one second counts as one
    unsigned long bytes = run.total_bytes;
    log_line(run, "Msgs: %lu  Sec: %lu  Msgs/Sec: %lu  Bytes: %lu  Bytes/Sec: %lu", msgs, sec,
             msgs / per, bytes, bytes / per);
  }
}

// What the configuration reader passed over, so that no mistake of the
// file shows only on a console nobody watches.
void log_config_problems(Run& run) {
  const Config& config = run.config;
  for (const ConfigProblem& problem : config.problems)
    log_line(run, "Line %u of the configuration: %s", problem.line, problem.text.c_str());
  if (config.unknown_word_count != 0)
    log_line(run, "%u words of the configuration are no keyword, the first on line %u (see glomby --check)",
             config.unknown_word_count, config.unknown_words.front().line);
}

// With "stats": what each link was sent, and the groups that had no area,
// the five with most articles first, so that a sysop sees what to add.
void log_stats(Run& run) {
  for (const Link& link : run.config.link_table)
    if (link.sent != 0)
      log_line(run, "Sent %u msgs to %u:%u/%u.%u", link.sent, link.zone, link.net, link.node,
               link.point);
  const NoAreaCounts& counts = run.no_area;
  if (counts.articles == 0) return;
  std::vector<std::pair<std::string_view, uint32_t>> groups(counts.groups.begin(),
                                                            counts.groups.end());
  const size_t shown = std::min<size_t>(groups.size(), 5);
  std::partial_sort(groups.begin(), groups.begin() + shown, groups.end(),
                    [](const auto& a, const auto& b) {
                      return a.second != b.second ? a.second > b.second : a.first < b.first;
                    });
  std::string most;
  for (size_t i = 0; i < shown; ++i) {
    if (i != 0) most += ", ";
    most += std::string(groups[i].first) + " (" + std::to_string(groups[i].second) + ")";
  }
  log_line(run, "No area for %u articles, %zu groups: %s", counts.articles, groups.size(),
           most.c_str());
}

[[noreturn]] void run_configured(Run& run) {
  log_line(run, "GLOMBY(%s)", run.config_path.c_str());
  log_config_problems(run);
  if (run.config.address_defaulted) log_text(run, "No address configured");
  if (!run.config.settings.outbound && any_area_has_links(run.config))
    stop_run(run, "No outbound directory");
  // Beside the large buffered writes of packets, write-backs on threads
  // of their own slowed the run down (bench/run-bench --sechoi --links):
  // a run with links writes behind on one thread, in order.
  if (any_area_has_links(run.config)) run.behind.limit_threads(1);
  if (run.config.settings.inbound) {
    start_journal(run);
    process_bags(run);
    // The outputs are closed, and the packets' flags dropped, before the
    // last bags are deleted: a run killed in between leaves no flag behind
    // on a node that the next run may never open.
    release_outputs(run);
    sync_point(run, true);
    // Everything is committed; a bag that a crashed run had in hand and
    // this run could not open keeps its note in the journal.
    remove_journal(run);
  } else {
    log_text(run, "No inbound directory");
  }
  {
    LogBatch summary(run);  // a line for every area and link
    log_summary(run);
    if (run.config.settings.stats) log_stats(run);
  }
  stop_run_normally(run);
}

}  // namespace

int run_gateway(Run& run, int argc, char** argv) {
  const CommandLine line = parse_command_line(argc, argv);
  if (line.action == CommandLine::help || line.action == CommandLine::version) {
    fputs(line.action == CommandLine::help ? kHelpText : kVersionText, stdout);
    return 0;
  }
  if (line.action == CommandLine::check) return check_configuration(run, line.config_path);
  if (line.quiet) platform::console_set_mode(platform::ConsoleMode::quiet);
  platform::console_ignore_broken_pipe();
  run.files = budget_for(platform::raise_open_file_limit());
  try {
    show_banner();
    if (!platform::file_sharing_loaded()) {
      platform::console_write("\n\rYou *MUST* have SHARE.EXE installed to run GLOMBY\n\r\n\r");
      end_start_up(1);
    }
    if (line.action == CommandLine::usage_error) {
      if (!line.bad_option.empty())
        fprintf(stderr, "glomby: unknown option \"%s\" (glomby --help lists them)\n",
                line.bad_option.c_str());
      platform::console_write("\n\rGLOMBY.EXE <config filename>\n\r\n\r");
      end_start_up(1);
    }
    run.start_time = platform::clock_now();
    run.now_time = run.start_time;
    run.body_buffer.reset(new (std::nothrow) char[kBodySize]);
    if (!run.body_buffer) {
      platform::console_set_attribute(platform::kErrorText);
      platform::console_write("\n\rNot Enough memory\n\r");
      end_start_up(1);
    }
    run.message.body = run.body_buffer.get();
    run.message.body[0] = '\0';
    run.config_path = line.config_path;
    read_config(run, run.config_path);
    run_configured(run);
  } catch (const RunEnded& ended) {
    platform::console_flush();
    return ended.exit_code;
  }
}

}  // namespace glomby

// Several areas may carry one group: all of them are served, in the order
// of the configuration, but only the first sends the message to its links.
#include "gateway/news/dispatch.h"

#include <cstdio>
#include <cstring>

#include "gateway/config/tokens.h"
#include "gateway/news/bag_reader.h"
#include "gateway/news/date_check.h"
#include "gateway/news/echomail_lines.h"
#include "gateway/news/header_fields.h"
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
#include "gateway/squish/squish_writer.h"
#include "gateway/run/sync_point.h"
#include "platform/console.h"

namespace glomby {

namespace {

// A group is looked up without a copy; only a group not seen before costs
// one.
void count_no_area(Run& run, int last_group) {
  const Message& m = run.message;
  NoAreaCounts& counts = run.no_area;
  ++counts.articles;
  for (int i = 0; i <= last_group; ++i) {
    const std::string_view group = group_name(m.groups[i]);
    if (group.empty()) continue;
    auto found = counts.groups.find(group);
    if (found == counts.groups.end()) found = counts.groups.emplace(std::string(group), 0).first;
    ++found->second;
  }
}

}  // namespace

void dispatch_article(Run& run) {
  Message& m = run.message;
  // Bags read earlier wait here for their deletion at most a second.
  sync_point(run, false);
  spin(run);
  const int last_group = m.group_index;
  bool taken = false;
  while (m.group_index >= 0) {
    copy_cut(m.area_tag, sizeof m.area_tag, group_name(m.groups[m.group_index]));
    if (m.area_tag[0] != '\0') taken |= dispatch_group(run);
    --m.group_index;
  }
  m.group_index = 0;
  if (!taken && run.config.settings.stats) count_no_area(run, last_group);
}

bool dispatch_group(Run& run) {
  Message& m = run.message;
  if (!is_fts_date(m.date_text)) make_current_date(run, m.date_text);

  if (!run.area_index.built) index_areas(run.area_index, run.config);
  bool routed = false;
  for (const AreaIndex::Entry& entry : find_areas(run.area_index, m.area_tag)) {
    Area& area = run.config.areas[entry.position];
    run.current_area = &area;

    char kept_tag[sizeof m.area_tag];
    bool swapped = false;
    if (is_gateway_area(area) && strcmp(m.area_tag, "_") != 0 && area.alias) {
      memcpy(kept_tag, m.area_tag, sizeof kept_tag);
      copy_cut(m.area_tag, sizeof m.area_tag, area.alias->c_str());
      swapped = true;
    }

    platform::console_write("\r");
    platform::console_clear_to_end_of_line();
    platform::console_printf("  %-50.50s ", m.area_tag);

    // The lines are made only for an area that writes the message somewhere.
    if (area.kind == squish || (!routed && !area.links.empty())) make_echomail_lines(run, area);
    if (!routed) route_article(run);
    ++area.imported;
    ++run.total_imported;
    if (area.kind == squish) squish_write(run);

    if (swapped) memcpy(m.area_tag, kept_tag, sizeof kept_tag);
    routed = true;
  }
  return routed;
}

}  // namespace glomby

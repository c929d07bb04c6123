// The directory checks look only at whether the directory is there: a run
// makes no directory but the outbound's own subdirectories, so a base or a
// log in a missing directory fails, at once, only when the first article
// or line comes.
#include "gateway/config/config_check.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "gateway/config/tokens.h"
#include "platform/directory.h"

namespace glomby {

namespace {

// stat follows symbolic links, so a link to a directory counts as one. Any failure of stat, a
// refused permission included, reads as false.
bool is_directory(const std::string& path) {
  struct stat st;
  // The order matters: st is filled only when stat succeeds, so its mode may not be looked at
  // before that.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void check_directory(std::vector<ConfigProblem>& problems, unsigned line, const char* what,
                     const std::string& path) {
  if (!is_directory(path))
    problems.push_back({line, std::string(what) + " directory \"" + path + "\" does not exist"});
}

// What Debian's tossers cannot read: crashmail and hpt take type 2, 2+ and
// 2.2 packets, neither takes 2.3 messages nor ASCII packets.
const char* unread_kind(PacketKind kind) {
  // A null result means there is nothing to report; callers test for it before they use the text.
  switch (kind) {
    case type_2_3: return "neither crashmail nor hpt reads type 2.3 messages";
    case type_3_ascii: return "neither crashmail nor hpt reads ASCII (FSC-0065) packets";
    default: return nullptr;
  }
}

void check_areas(const Config& config, std::vector<ConfigProblem>& problems) {
  for (size_t i = 0; i < config.areas.size(); ++i) {
    const Area& area = config.areas[i];
    for (size_t j = 0; j < i; ++j) {
      if (equal_ignoring_case(config.areas[j].name, area.name)) {
        problems.push_back({area.line, "group " + area.name + " is configured on line " +
                                           std::to_string(config.areas[j].line) + " too"});
        break;
      }
    }
    // The reader sets a base path for squish areas only, so packet areas skip this check.
    if (area.base_path)
      check_directory(problems, area.line, ("area " + area.name + ": base").c_str(),
                      platform::directory_of(*area.base_path));
    // Links are shared between areas, so a link with an unread kind is reported again for each
    // area that lists it.
    for (const LinkRef& ref : area.links) {
      if (const char* why = unread_kind(ref.link->packet_kind))
        problems.push_back({area.line, "area " + area.name + ": link " + address_text(*ref.link) +
                                           " gets " + packet_kind_name(ref.link->packet_kind) +
                                           " packets, and " + why});
    }
  }
}

}  // namespace

const char* packet_kind_name(PacketKind kind) {
  switch (kind) {
    case stoneage: return "Type Stoneage";
    case type_2_2: return "Type 2.2";
    case type_2_plus: return "Type 2+";
    case type_3_ascii: return "Type 3(FSC-0065)";
    case type_2_3: return "Type 2.3";
  }
  // Reached only by a value outside the enum. With no default case above, a compiler can warn when
  // a new kind lacks its name.
  return "?";
}

std::string address_text(const Link& link) {
  // Indexed by the PacketKind value, so the order must follow the enum: type_2_plus is 2 and gives
  // '+'. The 0 at type_2_2 stands for no prefix.
  static const char kPrefix[] = {'S', 0, '+', '*', '#'};
  std::string text;
  if (kPrefix[link.packet_kind]) text += kPrefix[link.packet_kind];
  text += std::to_string(link.zone) + ":" + std::to_string(link.net) + "/" +
          std::to_string(link.node) + "." + std::to_string(link.point);
  // An own address may hold an empty domain instead of none; both leave out the "@". The password
  // is never part of the text.
  if (link.domain && !link.domain->empty()) text += "@" + *link.domain;
  return text;
}

std::vector<ConfigProblem> check_config(const Config& config) {
  // A copy, since the configuration is const here; further findings are appended to it.
  std::vector<ConfigProblem> problems = config.problems;
  for (const ConfigProblem& words : config.unknown_words)
    problems.push_back({words.line, "no keyword: " + words.text});

  const Settings& settings = config.settings;
  if (settings.inbound)
    check_directory(problems, config.inbound_line, "inbound", *settings.inbound);
  else
    problems.push_back({0, "no INBOUND: a run reads no bag"});
  if (settings.outbound) check_directory(problems, config.outbound_line, "outbound", *settings.outbound);
  if (settings.logfile)
    check_directory(problems, config.logfile_line, "log",
                    platform::directory_of(*settings.logfile));
  // Tested first because a defaulted list holds 0:0/0.0 itself, which the placeholder test below
  // would report as well.
  if (config.address_defaulted) {
    problems.push_back({0, "no ADDRESS: packets would come from 0:0/0.0"});
  } else {
    // front() relies on the reader, which adds a default entry when the file gives no own address.
    const Link& main = config.own_addresses.front();
    if (main.zone == 0 && main.net == 0 && main.node == 0)
      problems.push_back({config.address_line, "ADDRESS " + address_text(main) +
                                                    " is a placeholder: put your own address in"});
  }
  check_areas(config, problems);

  // Findings come in by kind of check, not by line. The stable sort keeps those of one line in the
  // order they were found.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
  return problems;
}

std::string area_table(const Config& config) {
  std::string table = "line  group                          base                           "
                      "alias                links\n";
  // snprintf cuts a longer row to fit. The links are appended outside this buffer, so a long list
  // stays whole.
  char row[1024];
  for (const Area& area : config.areas) {
    std::string links;
    for (const LinkRef& ref : area.links) {
      if (!links.empty()) links += ", ";
      links += address_text(*ref.link) + " (" + packet_kind_name(ref.link->packet_kind) + ")";
    }
    if (links.empty()) links = "none";
    // The widths match the heading's columns. They only pad: a group name over 30 characters
    // pushes the rest of its row to the right.
    snprintf(row, sizeof row, "%4u  %-30s %-30s %-20s ", area.line, area.name.c_str(),
             area.base_path ? area.base_path->c_str() : "(packets only)",
             area.alias ? area.alias->c_str() : "-");
    table += row;
    table += links;
    table += '\n';
  }
  return table;
}

}  // namespace glomby

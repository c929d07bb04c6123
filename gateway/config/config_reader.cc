// The file is read token by token into the line buffer, and a keyword acts
// as soon as it is read, so every word of a line that is no keyword is
// looked at in its turn. Settings take effect only after the whole file:
// breaklen and the own address are settled once the last line is read,
// because any later line may replace them.
//
// Records and texts are ordinary containers; an allocation that fails ends
// the run as the design's "Not Enough memory" does.
#include "gateway/config/config_reader.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "gateway/config/address_list.h"
#include "gateway/config/tokens.h"
#include "gateway/news/fido_charset.h"
#include "gateway/news/message.h"
#include "gateway/run/run.h"
#include "gateway/run/share_open.h"
#include "gateway/run/stop.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace glomby {

namespace {

// Not shareretries: the file that sets it is not read yet.
constexpr uint16_t kConfigOpenAttempts = 254;

// A part, with one more line of kLineSize characters, its carriage return
// and the terminator, must fit the body buffer.
constexpr uint16_t kLargestBreakLength = kBodySize - (kLineSize + 2);

[[noreturn]] void out_of_memory(Run& run) {
  platform::console_set_attribute(platform::kErrorText);
  platform::console_write("\aNot Enough memory\n\r");
  stop_run(run, "Not Enough Mem");
}

void lower_in_place(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

// An area line that lacks a field makes the reader take the next line's
// words as its fields, and the next line is lost. A field from a later line
// that is a keyword is therefore given back: that line is read as it
// stands, and the short area line is skipped. Other fields that look out of
// place (an address, "]", a word from a later line) are named and used.
// Returns false when the area is to be skipped.
bool check_area_field(Run& run, TokenReader& tokens, const Area& area, const char* field,
                      std::string_view word) {
  const bool later_line = tokens.token_line() != area.line;
  const std::string named = "area " + area.name + ": " + field + " \"" + std::string(word) + "\"";
  if (later_line && find_keyword(word)) {
    tokens.give_back();
    const std::string which = word == area.name ? "an area" : "area " + area.name;
    note_problem(run.config, area.line, which + ": the line lacks its " + field + "; area skipped");
    return false;
  }
  std::string what;
  if (word == "]")
    what = " ends an area line";
  else if (find_keyword(word))
    what = " is a keyword";
  else if (is_address(word))
    what = " is an address";
  else if (later_line)
    what = " is on line " + std::to_string(tokens.token_line());
  else
    return true;
  note_problem(run.config, area.line, named + what + "; does the line lack a field?");
  return true;
}

// The fields after "sechoi" or "pech...": name, base path (a placeholder for
// packet areas), the alias word of a gateway area, then the link text.
void read_area_line(Run& run, TokenReader& tokens, AreaKind kind, uint8_t mode) {
  Area area;
  area.line = tokens.token_line();
  area.kind = kind;
  area.mode = mode;

  area.name = std::string(tokens.read_token(' '));
  if (!check_area_field(run, tokens, area, "group", area.name)) return;
  platform::console_printf("%-20.20s ", area.name.c_str());

  std::string_view base = tokens.read_token(' ');
  if (kind == squish) {
    if (!check_area_field(run, tokens, area, "base path", base)) return;
    area.base_path = std::string(base);
    platform::console_printf("%s", area.base_path->c_str());
  }
  platform::console_write("\r");

  if (is_gateway_area(area)) {
    std::string_view word = tokens.read_token(' ');
    if (!check_area_field(run, tokens, area, "alias", word)) return;
    if (word == "_" || equal_ignoring_case(word, area.name)) {
      area.alias = area.name;
    } else {
      area.alias = std::string(word);
    }
  }

  std::string_view links = tokens.read_rest_of_line();
  if (tokens.token_line() != area.line && find_keyword(links.substr(0, links.find_first_of(" \t")))) {
    tokens.give_back();
    note_problem(run.config, area.line,
                 "area " + area.name + ": the line ends without links or \"]\"; no links");
  } else if (links.empty() || links[0] != ']') {
    parse_address_list(tokens, AddressListKind::links, run.config, &area.links);
  }
  run.config.areas.push_back(std::move(area));
}

// The state the keyword actions share while the file is read.
struct Reading {
  Run& run;
  TokenReader& tokens;
  uint8_t area_mode = kDefaultAreaMode;  // "areamode" changes it for the areas after it
  Settings& settings() { return run.config.settings; }
  std::string_view text_value(const char* notice) {
    platform::console_write(notice);
    return tokens.read_rest_of_line();
  }
};

}  // namespace

// The keywords, tested in this order against the lowered word. The console
// text of a keyword that takes a value comes before the value is read.
struct Keyword {
  std::string_view word;
  bool prefix;  // any word that begins with it
  void (*act)(Reading&);
};

namespace {

const Keyword kKeywords[] = {
    {"sechoi", false, [](Reading& r) { read_area_line(r.run, r.tokens, squish, r.area_mode); }},
    {"pech", true, [](Reading& r) { read_area_line(r.run, r.tokens, packets, r.area_mode); }},
    {"address", false,
     [](Reading& r) {
       r.text_value("Parsing address\n\r");
       if (r.run.config.address_line == 0) r.run.config.address_line = r.tokens.token_line();
       parse_address_list(r.tokens, AddressListKind::own_addresses, r.run.config, nullptr);
     }},
    {"internotscanned", false, [](Reading& r) { r.settings().internotscanned = true; }},
    {"fastlogs", false, [](Reading& r) { r.settings().fastlogs = true; }},
    {"no_delete", false, [](Reading& r) { r.settings().delete_bags = false; }},
    {"msgid", false, [](Reading& r) { r.settings().msgid = true; }},
    {"stats", false, [](Reading& r) { r.settings().stats = true; }},
    // An empty text leaves the Origin line off rather than write one that
    // names nothing.
    {"origin", false,
     [](Reading& r) {
       std::string_view text = r.text_value("Getting Origin\n\r");
       if (text.empty())
         r.settings().origin.reset();
       else
         r.settings().origin = std::string(text);
     }},
    {"shareretries", false,
     [](Reading& r) { r.settings().shareretries = parse_number(r.text_value("Getting Share Retries\n\r")); }},
    {"breaklen", false,
     [](Reading& r) { r.settings().breaklen = parse_number(r.text_value("Getting Break Length\n\r")); }},
    {"logfile", false,
     [](Reading& r) {
       r.settings().logfile = std::string(r.text_value("Getting Log Filename\n\r"));
       r.run.config.logfile_line = r.tokens.token_line();
     }},
    {"outbound", false,
     [](Reading& r) {
       r.settings().outbound = std::string(r.text_value("Getting Outbound Direcotory\n\r"));
       r.run.config.outbound_line = r.tokens.token_line();
     }},
    {"inbound", false,
     [](Reading& r) {
       r.settings().inbound = std::string(r.text_value("Getting Inbound Directory\n\r"));
       r.run.config.inbound_line = r.tokens.token_line();
     }},
    {"charset", false,
     [](Reading& r) {
       unsigned line = r.tokens.token_line();
       std::string_view name = r.text_value("Getting Charset\n\r");
       while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
       r.settings().charset = fido_charset(name);
       if (!r.settings().charset)
         note_problem(r.run.config, line,
                      "Unknown charset \"" + std::string(name) + "\", text written as it comes");
     }},
    // Only the bits 1, 2 and 4 mean anything; the number is kept as the
    // 8-bit field holds it.
    {"areamode", false,
     [](Reading& r) {
       r.area_mode = static_cast<uint8_t>(parse_number(r.tokens.read_rest_of_line()));
     }},
};

// The words of a line that are no keyword go into one entry.
void note_unknown_word(Config& config, unsigned line, std::string_view word) {
  ++config.unknown_word_count;
  if (config.unknown_words.empty() || config.unknown_words.back().line != line) {
    config.unknown_words.push_back({line, std::string(word)});
  } else {
    config.unknown_words.back().text += ' ';
    config.unknown_words.back().text += word;
  }
}

void read_keywords(Run& run, TokenReader& tokens) {
  Reading reading{run, tokens};
  while (!tokens.at_end()) {
    std::string_view token = tokens.read_token(' ');
    if (token.empty()) continue;
    std::string word(token);  // as written, for the list of unknown words
    lower_in_place(run.line_buffer, token.size());
    if (const Keyword* keyword = find_keyword(token)) {
      keyword->act(reading);
    } else {
      note_unknown_word(run.config, tokens.token_line(), word);
    }
  }
}

// 0 would mean "never break"; like a value past the body buffer it becomes
// the largest length that still leaves room for one more line.
void settle_break_length(Settings& settings) {
  if (settings.breaklen != 0 && settings.breaklen <= kLargestBreakLength) return;
  platform::console_clear_to_end_of_line();  // over the last area display
  platform::console_printf("Break Length %u taken as %u\n\r", settings.breaklen,
                           kLargestBreakLength);
  settings.breaklen = kLargestBreakLength;
}

// Every packet needs a from address; the run driver logs the default.
void settle_own_address(Config& config) {
  if (!config.own_addresses.empty()) return;
  Link none;
  none.domain = std::string();
  config.own_addresses.push_back(none);
  config.address_defaulted = true;
}

}  // namespace

const Keyword* find_keyword(std::string_view word) {
  for (const Keyword& keyword : kKeywords) {
    if (keyword.prefix ? starts_with_ignoring_case(word, keyword.word)
                       : equal_ignoring_case(word, keyword.word))
      return &keyword;
  }
  return nullptr;
}

void note_problem(Config& config, unsigned line, std::string text) {
  platform::console_clear_to_end_of_line();  // over an area display
  platform::console_set_attribute(platform::kErrorText);
  platform::console_printf("Line %u of the configuration: %s\n\r", line, text.c_str());
  platform::console_set_attribute(platform::kNormalText);
  config.problems.push_back({line, std::move(text)});
}

void read_config_from(Run& run, platform::Stream& stream) {
  try {
    run.config.settings = Settings{};
    TokenReader tokens(run.line_buffer, stream);
    read_keywords(run, tokens);
    settle_break_length(run.config.settings);
    settle_own_address(run.config);
  } catch (const std::bad_alloc&) {
    out_of_memory(run);
  }
}

void read_config(Run& run, const std::string& path) {
  platform::OpenCause cause;
  std::unique_ptr<platform::Stream> file;
  run.retry_count = 0;
  for (;;) {
    file = share_open(run, path, "rt", &cause);
    if (file) break;
    ++run.retry_count;
    // Only a file another program holds is worth a wait; a missing file, a
    // directory or a refused permission fails at once.
    if (run.retry_count >= kConfigOpenAttempts || !held_elsewhere(run)) break;
    platform::console_printf("Share problem, retry #%u\n\r", run.retry_count);
    platform::wait_one_second();
  }
  if (!file) {
    const char* reason = open_failure_reason(run);
    platform::console_printf("Can't open configfile \"%s\": %s\n\r", path.c_str(), reason);
    fprintf(stderr, "glomby: Can't open configfile \"%s\": %s\n", path.c_str(), reason);
    end_start_up(1);
  }
  read_config_from(run, *file);
  file->close();
}

}  // namespace glomby

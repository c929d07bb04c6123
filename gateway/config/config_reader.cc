// The file is read token by token into the line buffer, and a keyword acts
// as soon as it is read, so every word of a line that is no keyword is
// looked at in its turn. Settings take effect only after the whole file:
// breaklen and the own address are settled once the last line is read,
// because any later line may replace them.
//
// Records and texts are ordinary containers; an allocation that fails ends
// the run as the design's "Not Enough memory" does.
#include "gateway/config/config_reader.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "gateway/config/address_list.h"
#include "gateway/config/tokens.h"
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

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void lower_in_place(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

// The fields after "sechoi" or "pech...": name, base path (a placeholder for
// packet areas), the alias word of a gateway area, then the link text.
void read_area_line(Run& run, TokenReader& tokens, AreaKind kind, uint8_t mode) {
  Area area;
  area.kind = kind;
  area.mode = mode;

  area.name = std::string(tokens.read_token(' '));
  platform::console_printf("%-20.20s ", area.name.c_str());

  std::string_view base = tokens.read_token(' ');
  if (kind == squish) {
    area.base_path = std::string(base);
    platform::console_printf("%s", area.base_path->c_str());
  }
  platform::console_write("\r");

  if (is_gateway_area(area)) {
    std::string_view word = tokens.read_token(' ');
    if (word == "_" || equal_ignoring_case(word, area.name)) {
      area.alias = area.name;
    } else {
      area.alias = std::string(word);
    }
  }

  std::string_view links = tokens.read_rest_of_line();
  if (links.empty() || links[0] != ']')
    parse_address_list(tokens, AddressListKind::links, run.config, &area.links);
  run.config.areas.push_back(std::move(area));
}

void read_keywords(Run& run, TokenReader& tokens) {
  Settings& settings = run.config.settings;
  uint8_t area_mode = kDefaultAreaMode;  // "areamode" changes it for the areas after it

  while (!tokens.at_end()) {
    std::string_view token = tokens.read_token(' ');
    if (token.empty()) continue;
    lower_in_place(run.line_buffer, token.size());
    const std::string_view keyword = token;  // the line buffer, now lowered

    if (keyword == "sechoi") {
      read_area_line(run, tokens, squish, area_mode);
    } else if (starts_with(keyword, "pech")) {
      read_area_line(run, tokens, packets, area_mode);
    } else if (keyword == "address") {
      platform::console_write("Parsing address\n\r");
      tokens.read_rest_of_line();
      parse_address_list(tokens, AddressListKind::own_addresses, run.config, nullptr);
    } else if (keyword == "internotscanned") {
      settings.internotscanned = true;
    } else if (keyword == "fastlogs") {
      settings.fastlogs = true;
    } else if (keyword == "no_delete") {
      settings.delete_bags = false;
    } else if (keyword == "shareretries") {
      platform::console_write("Getting Share Retries\n\r");
      settings.shareretries = parse_number(tokens.read_rest_of_line());
    } else if (keyword == "breaklen") {
      platform::console_write("Getting Break Length\n\r");
      settings.breaklen = parse_number(tokens.read_rest_of_line());
    } else if (keyword == "logfile") {
      platform::console_write("Getting Log Filename\n\r");
      settings.logfile = std::string(tokens.read_rest_of_line());
    } else if (keyword == "outbound") {
      platform::console_write("Getting Outbound Direcotory\n\r");
      settings.outbound = std::string(tokens.read_rest_of_line());
    } else if (keyword == "inbound") {
      platform::console_write("Getting Inbound Directory\n\r");
      settings.inbound = std::string(tokens.read_rest_of_line());
    } else if (keyword == "areamode") {
      // Only the bits 1, 2 and 4 mean anything; the number is kept as the
      // 8-bit field holds it.
      area_mode = static_cast<uint8_t>(parse_number(tokens.read_rest_of_line()));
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
    if (run.retry_count >= kConfigOpenAttempts || cause == platform::OpenCause::file_not_found)
      break;
    platform::console_printf("Share problem, retry #%u\n\r", run.retry_count);
    platform::wait_one_second();
  }
  if (!file) {
    platform::console_printf("Can't open configfile \"%s\"\n\r", path.c_str());
    end_start_up(1);
  }
  read_config_from(run, *file);
  file->close();
}

}  // namespace glomby

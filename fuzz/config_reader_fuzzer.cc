// The input is a configuration file, read as read_config reads it once the
// file is open. Nothing of it is acted on: its paths name no file here.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "gateway/config/config_reader.h"
#include "gateway/news/message.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"

namespace {

using fuzzing::check;

// The largest breaklen whose part, with one more line of 1024 characters,
// its carriage return and the terminator, still fits the body buffer.
constexpr unsigned kLargestBreak = glomby::kBodySize - (glomby::kLineSize + 2);

void check_config(const glomby::Config& config) {
  check(config.settings.breaklen != 0 && config.settings.breaklen <= kLargestBreak,
        "breaklen settled to 1 .. the largest that fits");
  check(!config.own_addresses.empty(), "there is always a main address");
  if (config.address_defaulted) {
    const glomby::Link& own = config.own_addresses.front();
    check(config.own_addresses.size() == 1 && own.zone == 0 && own.net == 0 && own.node == 0 &&
              own.point == 0,
          "the defaulted address is 0:0/0.0 alone");
  }
  for (const glomby::Link& own : config.own_addresses)
    check(own.domain.has_value(), "an own address always has a domain text");
  for (const glomby::Area& area : config.areas) {
    check(area.kind == glomby::squish || area.kind == glomby::packets, "area kind 1 or 8");
    check(area.base_path.has_value() == (area.kind == glomby::squish),
          "a base path for Squish areas only");
    check(!area.alias || glomby::is_gateway_area(area), "an alias for gateway areas only");
    for (const glomby::LinkRef& ref : area.links) {
      bool in_table = false;
      for (const glomby::Link& entry : config.link_table) in_table = in_table || &entry == ref.link;
      check(in_table, "every cell points into link_table");
    }
  }
  for (const glomby::Link& entry : config.link_table) {
    check(!entry.domain || (!entry.domain->empty() && entry.domain->size() <= 8),
          "a link's domain is none or 1 to 8 characters");
    check(!entry.password || (!entry.password->empty() && entry.password->size() <= 8),
          "a link's password is none or 1 to 8 characters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto run = std::make_unique<glomby::Run>();
  auto file = fuzzing::stream_over(data, size, true);
  try {
    glomby::read_config_from(*run, *file);
  } catch (const glomby::RunEnded&) {
    return 0;  // out of memory: no configuration to check
  }
  check_config(run->config);
  return 0;
}

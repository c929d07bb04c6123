// The configuration file: keywords, settings, area lines and address lists.
#pragma once
#include <string>
#include <string_view>

#include "gateway/config/config.h"

namespace platform {
class Stream;
}

namespace glomby {

struct Run;

// Reads the whole file into run.config. Ends the program with exit code 1
// (end_start_up) when the file does not open.
void read_config(Run& run, const std::string& path);

// What read_config does once the file is open: reads `stream` (a text
// stream) to its end into run.config, then settles breaklen and the own
// address. Exposed for the fuzz target.
void read_config_from(Run& run, platform::Stream& stream);

// A keyword of the file; find_keyword is the one place that tells which
// words are keywords, for the reader and for --check alike.
struct Keyword;
// The keyword `word` is (case ignored), or none.
const Keyword* find_keyword(std::string_view word);

// Adds a problem of line `line` to config.problems and shows it on the
// console.
void note_problem(Config& config, unsigned line, std::string text);

// Which list an address text fills (parse_address_list, address_list.h).
enum class AddressListKind { own_addresses, links };

}  // namespace glomby

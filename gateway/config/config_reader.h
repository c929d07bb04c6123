// The configuration file: keywords, settings, area lines and address lists.
#pragma once
#include <string>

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

// Which list an address text fills (parse_address_list, address_list.h).
enum class AddressListKind { own_addresses, links };

}  // namespace glomby

// The configuration file: keywords, settings, area lines and address lists.
#pragma once
#include <string>

#include "gateway/config/config.h"

namespace glomby {

struct Run;

// Reads the whole file into run.config. Ends the program with exit code 1
// (end_start_up) when the file does not open.
void read_config(Run& run, const std::string& path);

// Reads one address list from `text` into `target` (own-address list) or
// into `area.links` (link list), reading continuation lines from the open
// configuration when the text ends in "-". Exposed for the fuzz target.
enum class AddressListKind { own_addresses, links };

}  // namespace glomby

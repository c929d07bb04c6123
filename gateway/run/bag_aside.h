// Bags the gateway cannot read to their end are never deleted: they are
// renamed out of the way of the next run, and the log says why.
#pragma once
#include <memory>
#include <string>

#include "platform/stream.h"

namespace glomby {

struct Run;

// Logs `message` followed by the path (and ": " and `reason` when there is
// one), then renames the bag, read at `reading` (its claim, or `path`), to
// `path` plus ".bad" while its lock is still held, and closes it. A ".bad"
// name already taken gets a number before the extension; a bag that cannot
// be renamed stays where it is.
void put_bag_aside(Run& run, std::unique_ptr<platform::Stream> bag, const std::string& reading,
                   const std::string& path, const char* message, const std::string& reason);

}  // namespace glomby

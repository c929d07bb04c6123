// The rename refuses to replace an existing file, so a bag set aside
// earlier under the same name is never lost to a later one.
#include "gateway/run/bag_aside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "gateway/run/bag_claim.h"
#include "gateway/run/log.h"
#include "platform/directory.h"

namespace glomby {

namespace {

constexpr unsigned kMostNumbers = 1000;

bool rename_new(const std::string& from, const std::string& to) {
  return platform::rename_no_replace(from, to);
}

}  // namespace

void put_bag_aside(Run& run, std::unique_ptr<platform::Stream> bag, const std::string& reading,
                   const std::string& path, const char* message, const std::string& reason) {
  if (reason.empty())
    log_line(run, "%s%s", message, path.c_str());
  else
    log_line(run, "%s%s: %s", message, path.c_str(), reason.c_str());
  bool renamed = rename_new(reading, path + ".bad");
  for (unsigned n = 1; !renamed && errno == EEXIST && n < kMostNumbers; ++n)
    renamed = rename_new(reading, path + "." + std::to_string(n) + ".bad");
  if (!renamed) {
    log_line(run, "Can't rename %s: %s", path.c_str(), strerror(errno));
    if (reading != path) unclaim_bag(reading, path);
  }
  bag->close();
}

}  // namespace glomby

#include "gateway/run/sync_point.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/clock.h"

namespace glomby {

namespace {

constexpr size_t kMaxPendingBags = 64;  // bounds the descriptors held

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void note_output_file(Run& run, const std::string& path) {
  SyncState& sync = run.sync;
  sync.dirty = true;
  std::string directory = directory_of(path);
  for (const std::string& known : sync.directories)
    if (known == directory) return;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  bool known_filesystem = false;
  for (const SyncFilesystem& fs : sync.filesystems) known_filesystem |= fs.device == st.st_dev;
  if (!known_filesystem) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // looked at again with the next file there
    sync.filesystems.push_back({st.st_dev, fd, directory});
  }
  sync.directories.push_back(std::move(directory));
}

void bag_done(Run& run, std::unique_ptr<platform::Stream> bag, const std::string& path) {
  if (!run.config.settings.delete_bags) {
    bag->close();
    return;
  }
  run.sync.pending.push_back({std::move(bag), path});
  sync_point(run, run.sync.pending.size() >= kMaxPendingBags);
}

void sync_point(Run& run, bool force) {
  SyncState& sync = run.sync;
  if (sync.pending.empty() && !force) return;
  uint32_t now = platform::clock_now();
  if (!force && now - sync.last_sync < 1) return;

  if (sync.dirty) {
    squish_flush(run);
    packet_flush(run);
    // syncfs reports a write-back error of any file on the filesystem: then
    // nothing read since the last sync point may count as delivered.
    for (const SyncFilesystem& fs : sync.filesystems)
      if (syncfs(fs.directory_fd) != 0) stop_run(run, "Can't write " + fs.directory);
    sync.dirty = false;
  }
  sync.last_sync = now;
  for (PendingBag& bag : sync.pending) {
    // Deleted while still locked: a second run cannot open it in between.
    unlink(bag.path.c_str());
    bag.stream->close();
  }
  sync.pending.clear();
}

void release_pending_bags(Run& run) {
  for (PendingBag& bag : run.sync.pending) bag.stream->close();
  run.sync.pending.clear();
}

}  // namespace glomby

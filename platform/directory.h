// Directory services: the search for mail bags and the creation of outbound
// directories.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Names (not paths) of the bags in `dir`: regular files whose name ends in
// ".bag" in any case, not beginning with ".", sorted in byte order so that a
// run is reproducible and bags named by sequence go oldest first. An
// unreadable or missing directory gives no names and its errno in `error`
// (0 otherwise).
std::vector<std::string> find_bags(const std::string& dir, int* error);

// Names of the regular files in `dir` that begin with `prefix` and end
// with `suffix`, sorted.
std::vector<std::string> find_named(const std::string& dir, const std::string& prefix,
                                    const std::string& suffix);

// rename(2) that never replaces: false when `to` exists (or the rename
// fails otherwise), errno telling which.
bool rename_no_replace(const std::string& from, const std::string& to);

// Makes the directory's entries (files made, renamed or removed in it)
// durable. False on failure.
bool sync_directory(const std::string& dir);

// mkdir with 0777 less the umask. Failure (it exists, or cannot be made) is
// the caller's to ignore: a missing directory shows later as a failed open.
bool make_directory(const std::string& path);

// One spelling for every path that names the same place through "." or
// "..", repeated slashes or symlinked directories: the real path of its
// directory and its last component. A directory that cannot be resolved
// leaves the path as written. With `known`, the real paths of the
// directories resolved so far are kept there by the directory as written,
// so that many files of one directory cost one resolution.
std::string canonical_path(const std::string& path,
                           std::unordered_map<std::string, std::string>* known = nullptr);

// The directory part of `path`: "." for a bare name, "/" for a file in the
// root.
std::string directory_of(const std::string& path);

}  // namespace platform

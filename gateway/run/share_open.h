// Exclusive stream opens with the design's mode strings, and the opener of
// message base files that retries while another program holds them.
#pragma once
#include <memory>
#include <string>

#include "platform/open_file.h"
#include "platform/stream.h"

namespace glomby {

struct Run;

// Opens `path` exclusively by a mode string ("rt", "rb", "ab", "wb", "r+b",
// "w+b"). Returns none with the cause in `cause` on failure; too many open
// files ends the run. What is opened only for reading (the configuration, a
// bag) must be a regular file.
std::unique_ptr<platform::Stream> share_open(Run& run, const std::string& path, const char* mode,
                                             platform::OpenCause* cause);

// The same without ending the run on too many open files: for the log,
// which the stop itself writes to, and which asks for a regular file.
std::unique_ptr<platform::Stream> try_share_open(Run& run, const std::string& path,
                                                 const char* mode, platform::OpenCause* cause,
                                                 bool regular_only = false);

// Whether the last failed open met a file another program holds.
bool held_elsewhere(const Run& run);
// Why the last open failed, in words ("No such file or directory").
const char* open_failure_reason(const Run& run);

// Opens `path` for update, retrying with the top-line notice while another
// program holds it, and creates it when missing. Never returns none: when
// the file is still held after every attempt, or at once for any other
// failure (a missing directory, a directory, a permission refused), the
// run ends with "Can't create <path>: <reason>".
std::unique_ptr<platform::Stream> open_or_create(Run& run, const std::string& path);

// Lets go of every open Squish base and packet. Called before each wait for
// a file another program holds: a second run waiting for what we hold must
// never be what we wait for.
void release_outputs(Run& run);

}  // namespace glomby

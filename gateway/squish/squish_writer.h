// Squish message bases: appends each message of a Squish area to the
// area's data file (".sqd") and index (".sqi"), keeping the header and the
// index in step after every message. One base is open at a time and stays
// open while consecutive messages go to the same area.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/stream.h"

namespace glomby {

struct Run;
struct Area;

struct SquishState {
  std::unique_ptr<platform::Stream> data;
  std::unique_ptr<platform::Stream> index;
  const Area* open_area = nullptr;  // the area whose base is open
  std::string data_path;
  std::string index_path;
  uint8_t header[256] = {};  // the base header as on disk
  uint32_t data_end = 0;     // where the next frame goes
  uint64_t index_end = 0;    // where the next index record goes
  std::set<std::string> checked;  // bases looked over in this run
};

// Appends the message to the base of run.current_area, switching bases when
// another one is open. Ends the run through stop_run on any failure.
void squish_write(Run& run);

// The Squish name hash of `text` (case of ASCII letters ignored).
uint32_t squish_hash(const char* text);

// Writes out what is buffered for the open base; ends the run with
// "Can't write <path>" on failure.
void squish_flush(Run& run);

// Closes the open base, writing out what is buffered; ends the run with
// "Can't write <path>" on failure. A run lets go of its base this way
// before it waits for a file that another program holds.
void squish_close(Run& run);

// Closes the open base without reporting (used by stop_run).
void squish_close_quietly(Run& run);

}  // namespace glomby

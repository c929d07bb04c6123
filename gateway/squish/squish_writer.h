// Squish message bases: appends each message of a Squish area to the
// area's data file (".sqd") and index (".sqi"), keeping the header and the
// index in step after every message. Up to kOpenBasesMax bases stay open,
// each with its header in memory, so that a feed whose articles interleave
// their groups goes back to a recent base without an open or a read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace glomby {

struct Run;
struct Area;

// How many bases stay open at once, the least recently used closed first.
// On a feed of some 850 groups whose articles interleave, one open base
// meant an open at two messages of three, 32 at one of sixteen (a third of
// those the first open of a base), and 64 would save little more; their 64
// descriptors stay far below the usual limit of 1024 open files, beside the
// bags that wait for deletion.
constexpr size_t kOpenBasesMax = 32;

// One open base. A slot whose data stream is none is free.
struct SquishBase {
  std::string base_path;       // the area's base path, without extension
  const Area* area = nullptr;  // the area last written through it
  std::unique_ptr<platform::Stream> data;
  std::unique_ptr<platform::Stream> index;
  std::string data_path;
  std::string index_path;
  uint8_t header[256] = {};  // the base header as on disk
  uint32_t data_end = 0;     // where the next frame goes
  uint64_t index_end = 0;    // where the next index record goes
  uint64_t last_use = 0;     // the value of SquishState::uses when last written
};

struct SquishState {
  // The slots, kOpenBasesMax at most; slots stay allocated once made, so a
  // base's address holds while other slots are closed around it.
  std::vector<std::unique_ptr<SquishBase>> bases;
  SquishBase* current = nullptr;  // the base last written, looked at first
  uint64_t uses = 0;              // messages written, as the clock of last_use
  std::set<std::string> checked;  // bases looked over in this run
};

// Appends the message to the base of run.current_area, opening it (and
// closing the least recently used base when kOpenBasesMax are open) when
// it is not open. Ends the run through stop_run on any failure.
void squish_write(Run& run);

// The Squish name hash of `text` (case of ASCII letters ignored).
uint32_t squish_hash(const char* text);

// Writes out what is buffered for every open base; ends the run with
// "Can't write <path>" on failure.
void squish_flush(Run& run);

// Closes every open base, writing out what is buffered; ends the run with
// "Can't write <path>" on failure. A run lets go of its bases this way
// before it waits for a file that another program holds.
void squish_close(Run& run);

// Closes every open base without reporting (used by stop_run).
void squish_close_quietly(Run& run);

}  // namespace glomby

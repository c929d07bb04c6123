// An independent reader of Squish message bases for the tests: it walks
// the frame chain and the index and checks that they agree with the base
// header, so that every test that leaves a base can say it is sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SquishStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

struct SquishMessage {
  uint32_t frame_offset = 0;
  uint32_t previous_frame = 0;
  uint32_t next_frame = 0;
  uint32_t unique_id = 0;  // from the index
  uint32_t to_hash = 0;    // from the index
  uint32_t attributes = 0;
  std::string from;
  std::string to;
  std::string subject;
  uint16_t orig[4] = {};
  uint16_t dest[4] = {};
  SquishStamp written;
  SquishStamp arrived;
  std::string date_text;
  std::string text;  // without its terminating NUL
};

struct SquishBase {
  // Base header.
  uint32_t message_count = 0;
  uint32_t highest_message = 0;
  uint32_t high_water_mark = 0;
  uint32_t next_unique_id = 0;
  std::string name;
  uint32_t first_frame = 0;
  uint32_t last_frame = 0;
  uint32_t end_of_file = 0;
  uint64_t data_size = 0;
  uint64_t index_size = 0;

  std::vector<SquishMessage> messages;  // in the order of the frame chain
  // Every way in which the files disagree with each other; empty for a
  // sound base.
  std::vector<std::string> faults;
};

// Reads the base "<base_path>.sqd" / "<base_path>.sqi".
SquishBase read_squish_base(const std::string& base_path);

// The Squish name hash, written out here once more from its definition.
uint32_t squish_name_hash(const std::string& name);

// A header of the fields in the order the Squish format gives them, for
// tests that lay down a base by hand.
std::string squish_base_header(uint32_t message_count, uint32_t high_water_mark,
                               uint32_t next_unique_id, const std::string& name,
                               uint32_t first_frame, uint32_t last_frame, uint32_t end_of_file);

}  // namespace testing_support

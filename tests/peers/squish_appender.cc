// A second program on a Squish base, locking it as the Squish programs of
// Linux do: a blocking fcntl write lock on the first byte of the data file
// while it reads the header and appends a message. Written for the tests
// from the base format; it shares no code with the gateway.
//
//   squish_appender <base path> hold
//     takes the lock, writes "locked" and holds it until standard input ends.
//   squish_appender <base path> append <prefix>
//     appends messages whose text is "<prefix> <n>", n from 1, one lock per
//     message, writing "appended <n>" after each, until standard input ends
//     (it is looked at between messages); then writes "done <n>".
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kHeaderSize = 256;
constexpr uint32_t kFrameHeaderSize = 28;
constexpr uint32_t kMessageHeaderSize = 238;

void put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool lock_first_byte(int fd, short type) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return fcntl(fd, F_SETLKW, &range) == 0;
}

bool all_written(int fd, const void* bytes, size_t count, off_t at) {
  return pwrite(fd, bytes, count, at) == static_cast<ssize_t>(count);
}

uint32_t name_hash(const char* name) {
  uint32_t h = 0;
  for (; *name; ++name) {
    unsigned char c = static_cast<unsigned char>(*name);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h << 4) + c;
    if (uint32_t g = h & 0xF0000000u) h |= g >> 24;
  }
  return h & 0x7FFFFFFFu;
}

// One message at the end of the base, under the lock.
bool append(int data, int index, const std::string& text) {
  uint8_t header[kHeaderSize] = {};
  if (pread(data, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    memset(header, 0, sizeof header);
    put16(header, kHeaderSize);
    put32(header + 20, 1);
    memcpy(header + 24, "APPENDED", 8);
    put32(header + 104, kHeaderSize);
    put32(header + 120, kHeaderSize);
    put16(header + 130, kFrameHeaderSize);
  }
  const uint32_t first = get32(header + 104);
  const uint32_t last = get32(header + 108);
  const uint32_t end = get32(header + 120);
  const uint32_t id = get32(header + 20);
  const uint32_t number = get32(header + 8) + 1;

  const uint32_t length = kMessageHeaderSize + static_cast<uint32_t>(text.size()) + 1;
  std::string frame(kFrameHeaderSize + length, '\0');
  uint8_t* f = reinterpret_cast<uint8_t*>(&frame[0]);
  put32(f, 0xAFAE4453u);
  put32(f + 8, end > first ? last : 0);
  put32(f + 12, length);
  put32(f + 16, length);
  uint8_t* m = f + kFrameHeaderSize;
  memcpy(m + 4, "Appender", 8);
  memcpy(m + 40, "All", 3);
  memcpy(m + 76, "Appended", 8);
  memcpy(m + 218, "01 Aug 94  12:34:56", 19);
  memcpy(m + kMessageHeaderSize, text.data(), text.size());

  uint8_t link[4];
  put32(link, end);
  uint8_t record[12];
  put32(record, end);
  put32(record + 4, id);
  put32(record + 8, name_hash("All"));
  const off_t index_end = lseek(index, 0, SEEK_END);

  if (!all_written(data, frame.data(), frame.size(), end)) return false;
  if (end > first && !all_written(data, link, sizeof link, last + 4)) return false;
  put32(header + 4, number);
  put32(header + 8, number);
  put32(header + 16, number);
  put32(header + 20, id + 1);
  if (end <= first) put32(header + 104, end);
  put32(header + 108, end);
  put32(header + 120, end + static_cast<uint32_t>(frame.size()));
  return all_written(data, header, sizeof header, 0) &&
         all_written(index, record, sizeof record, index_end);
}

bool input_ended() {
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  char byte;
  return read(STDIN_FILENO, &byte, 1) <= 0;
}

void say(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string base = argv[1];
  const std::string mode = argv[2];
  int data = open((base + ".sqd").c_str(), O_RDWR | O_CREAT, 0666);
  int index = open((base + ".sqi").c_str(), O_RDWR | O_CREAT, 0666);
  if (data < 0 || index < 0) return 1;

  if (mode == "hold") {
    if (!lock_first_byte(data, F_WRLCK)) return 1;
    say("locked");
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
  }
  if (mode != "append" || argc < 4) return 2;
  unsigned n = 0;
  while (!input_ended()) {
    if (!lock_first_byte(data, F_WRLCK)) return 1;
    ++n;
    if (!append(data, index, std::string(argv[3]) + " " + std::to_string(n))) return 1;
    lock_first_byte(data, F_UNLCK);
    say("appended " + std::to_string(n));
    usleep(1000);
  }
  say("done " + std::to_string(n));
  return 0;
}

// The library reads the bag through a callback that hands it the stream's
// own buffer, so the compressed bytes are not copied on their way in. Its
// raw format gives the decompressed text block by block; a thread of its
// own copies those blocks into a small ring of buffers while the reader
// takes lines out of the ring, so that decompressing and reading overlap
// (inflating a gzip batch alone takes longer than reading it plain).
// Memory stays at the ring, the stream's buffer and the decoder's window,
// whatever the size of the bag.
//
// Which of the formats a bag holds is found by the library from the data
// itself; the label line only says that the data is compressed. A labelled
// bag whose data is not compressed at all is damaged, not plain text.
#include "gateway/news/compressed_text.h"

#include <archive.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace glomby {

namespace {

struct Magic {
  const char* bytes;
  size_t length;
};

const Magic kMagics[] = {
    {"\x1f\x9d", 2},       // compress
    {"\x1f\x8b", 2},       // gzip
    {"BZh", 3},            // bzip2
    {"\xfd" "7zXZ\0", 6},  // xz
};

constexpr size_t kRingBuffers = 16;
constexpr size_t kRingBufferSize = kDecompressedRingSize / kRingBuffers;

}  // namespace

char* RingPool::take() {
  if (free_.empty()) {
    rings_.emplace_back(new char[kDecompressedRingSize]);
    return rings_.back().get();
  }
  char* ring = free_.back();
  free_.pop_back();
  return ring;
}

void RingPool::give_back(char* ring) { free_.push_back(ring); }

bool has_compressed_magic(const char* bytes, size_t count) {
  for (const Magic& magic : kMagics)
    if (count >= magic.length && memcmp(bytes, magic.bytes, magic.length) == 0) return true;
  return false;
}

struct CompressedText::Library {
  struct archive* reader = nullptr;
  platform::Stream* bag = nullptr;

  // The ring, one writer and one reader: the worker fills buffer n (of the
  // ring's n % kRingBuffers) once the reader has given back buffer
  // n - kRingBuffers, and publishes it; the reader takes the buffers in the
  // same order and gives each back when it asks for the next. Two counters
  // carry that, waited on with C++20 atomic waits, which spin a little
  // before they sleep: a lock and a wake-up per block cost more than the
  // overlap gains on a busy machine.
  struct Buffer {
    char* bytes = nullptr;
    size_t length = 0;
  };
  static constexpr uint64_t kDone = uint64_t{1} << 63;  // in published: no more come
  Buffer ring[kRingBuffers];
  std::atomic<uint64_t> published{0};  // buffers filled, and kDone at the end
  std::atomic<uint64_t> released{0};   // buffers the reader has given back
  std::atomic<bool> stop{false};       // the reader is gone
  bool failed = false;                 // with kDone: the data was damaged
  std::string reason;
  uint64_t taken = 0;  // the reader's: buffers taken, the last still held
  std::thread worker;

  static la_ssize_t read(struct archive*, void* self, const void** block) {
    platform::Stream& bag = *static_cast<Library*>(self)->bag;
    size_t count;
    *block = bag.buffered(&count);
    bag.consume(count);  // valid until the library asks again
    return static_cast<la_ssize_t>(count);
  }

  bool open();  // false: failed, reason and kDone set
  void decompress();
};

namespace {

const char* error_of(struct archive* a) {
  const char* why = a ? archive_error_string(a) : nullptr;
  return why && *why ? why : "unreadable";
}

}  // namespace

bool CompressedText::Library::open() {
  struct archive* a = archive_read_new();
  reader = a;
  const char* why = nullptr;
  struct archive_entry* entry;
  if (!a) {
    why = "out of memory";
  } else {
    archive_read_support_format_raw(a);
    // The compression filters only: "all" would add uudecode and rpm, and
    // the uudecode bidder reads 128 KiB of the text ahead looking for a
    // "begin" line, which a news article with a uuencoded file has.
    archive_read_support_filter_compress(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_lzip(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_lz4(a);
    archive_read_set_read_callback(a, &Library::read);
    archive_read_set_callback_data(a, this);
    if (archive_read_open1(a) != ARCHIVE_OK || archive_read_next_header(a, &entry) != ARCHIVE_OK)
      why = error_of(a);
    else if (archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE)
      why = "not compressed";
  }
  if (!why) return true;
  failed = true;
  reason = why;
  published.store(kDone, std::memory_order_release);
  published.notify_one();
  return false;
}

void CompressedText::Library::decompress() {
  const void* block = nullptr;
  size_t block_left = 0;
  for (uint64_t n = 0;; ++n) {
    for (uint64_t r; n - (r = released.load(std::memory_order_acquire)) >= kRingBuffers;) {
      if (stop.load(std::memory_order_acquire)) return;
      released.wait(r, std::memory_order_acquire);
    }
    if (stop.load(std::memory_order_acquire)) return;
    Buffer& buffer = ring[n % kRingBuffers];
    buffer.length = 0;
    bool end = false;
    while (buffer.length < kRingBufferSize) {
      if (block_left == 0) {
        size_t size;
        la_int64_t offset;
        const int result = archive_read_data_block(reader, &block, &size, &offset);
        if (result == ARCHIVE_EOF) {
          end = true;
          break;
        }
        if (result != ARCHIVE_OK) {
          failed = true;
          reason = error_of(reader);
          end = true;
          break;
        }
        block_left = size;
        continue;
      }
      const size_t room = kRingBufferSize - buffer.length;
      const size_t count = block_left < room ? block_left : room;
      memcpy(buffer.bytes + buffer.length, block, count);
      buffer.length += count;
      block = static_cast<const char*>(block) + count;
      block_left -= count;
    }
    const uint64_t filled = buffer.length > 0 ? n + 1 : n;
    published.store(filled | (end ? kDone : 0), std::memory_order_release);
    published.notify_one();
    if (end) return;
  }
}

CompressedText::CompressedText(platform::Stream& bag, char* ring) : library_(new Library) {
  Library& l = *library_;
  l.bag = &bag;
  for (size_t i = 0; i < kRingBuffers; ++i) l.ring[i].bytes = ring + i * kRingBufferSize;
  // Opening reads and decompresses the first block already (the library
  // looks for a second compression inside the first): on the worker too.
  l.worker = std::thread([&l] {
    if (l.open()) l.decompress();
  });
}

CompressedText::~CompressedText() {
  Library& l = *library_;
  if (l.worker.joinable()) {
    l.stop.store(true, std::memory_order_release);
    l.released.fetch_add(1, std::memory_order_acq_rel);  // wakes a waiting worker
    l.released.notify_one();
    l.worker.join();
  }
  if (l.reader) archive_read_free(l.reader);
}

void CompressedText::refill() {
  Library& l = *library_;
  if (l.taken > 0) {
    l.released.store(l.taken, std::memory_order_release);
    l.released.notify_one();
  }
  uint64_t p;
  while (((p = l.published.load(std::memory_order_acquire)) & ~Library::kDone) <= l.taken &&
         !(p & Library::kDone))
    l.published.wait(p, std::memory_order_acquire);
  if ((p & ~Library::kDone) > l.taken) {
    const Library::Buffer& buffer = l.ring[l.taken % kRingBuffers];
    data_ = buffer.bytes;
    len_ = buffer.length;
    ++l.taken;
    return;
  }
  if (l.failed) {
    failed_ = true;
    reason_ = l.reason;
  }
}

}  // namespace glomby

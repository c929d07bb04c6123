// The library reads the bag through a callback that hands it the stream's
// own buffer, so the compressed bytes are not copied, and its raw format
// hands back each decompressed block in place. Memory stays at the
// stream's buffer and the decoder's window, whatever the size of the bag.
//
// Which of the formats a bag holds is found by the library from the data
// itself; the label line only says that the data is compressed. A labelled
// bag whose data is not compressed at all is damaged, not plain text.
#include "gateway/news/compressed_text.h"

#include <archive.h>
#include <cstring>

namespace glomby {

namespace {

struct Magic {
  const char* bytes;
  size_t length;
};

const Magic kMagics[] = {
    {"\x1f\x9d", 2},                  // compress
    {"\x1f\x8b", 2},                  // gzip
    {"BZh", 3},                       // bzip2
    {"\xfd" "7zXZ\0", 6},             // xz
};

}  // namespace

bool has_compressed_magic(const char* bytes, size_t count) {
  for (const Magic& magic : kMagics)
    if (count >= magic.length && memcmp(bytes, magic.bytes, magic.length) == 0) return true;
  return false;
}

struct CompressedText::Library {
  struct archive* reader = nullptr;
  platform::Stream* bag = nullptr;
  bool opened = false;

  static la_ssize_t read(struct archive*, void* self, const void** block) {
    platform::Stream& bag = *static_cast<Library*>(self)->bag;
    size_t count;
    *block = bag.buffered(&count);
    bag.consume(count);  // valid until the library asks again
    return static_cast<la_ssize_t>(count);
  }
};

CompressedText::CompressedText(platform::Stream& bag) : library_(new Library) {
  library_->bag = &bag;
  struct archive* a = archive_read_new();
  library_->reader = a;
  if (!a) {
    fail("out of memory");
    return;
  }
  archive_read_support_format_raw(a);
  // The compression filters only: "all" would add uudecode and rpm, and the
  // uudecode bidder reads 128 KiB of the text ahead looking for a "begin"
  // line, which a news article with a uuencoded file has.
  archive_read_support_filter_compress(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_lz4(a);
  archive_read_set_read_callback(a, &Library::read);
  archive_read_set_callback_data(a, library_.get());
  if (archive_read_open1(a) != ARCHIVE_OK) {
    fail(archive_error_string(a));
    return;
  }
  library_->opened = true;
  struct archive_entry* entry;
  if (archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    fail(archive_error_string(a));
    return;
  }
  if (archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) fail("not compressed");
}

CompressedText::~CompressedText() {
  if (library_->reader) archive_read_free(library_->reader);
}

void CompressedText::fail(const char* why) {
  failed_ = true;
  reason_ = why && *why ? why : "unreadable";
}

void CompressedText::refill() {
  const void* block;
  size_t size;
  la_int64_t offset;
  for (;;) {
    int result = archive_read_data_block(library_->reader, &block, &size, &offset);
    if (result == ARCHIVE_EOF) return;
    if (result != ARCHIVE_OK) {
      fail(archive_error_string(library_->reader));
      return;
    }
    if (size == 0) continue;
    data_ = static_cast<const char*>(block);
    len_ = size;
    return;
  }
}

}  // namespace glomby

// The first line of a bag tells its kind; it is looked at in the stream's
// buffer, so a plain bag is read from its first byte as before. A bag that
// begins with "#!" and names no known unbatcher is left unread rather than
// read as one article that reaches no area. The same holds for what a
// compressed bag decompresses to.
#include "gateway/news/batch_reader.h"

#include <cstring>

#include "gateway/news/bag_reader.h"
#include "gateway/news/compressed_text.h"
#include "gateway/run/run.h"

namespace glomby {

namespace {

const char* const kCompressedLabels[] = {"#! cunbatch", "#! gunbatch", "#! zunbatch",
                                         "#! bunbatch", "#! xunbatch"};

using Kind = Batch::Kind;

// The first line of `bytes`, without its line feed and carriage returns or
// blanks at its end.
size_t first_line_length(const char* bytes, size_t count, size_t* with_newline) {
  const void* newline = memchr(bytes, '\n', count);
  size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) : count;
  *with_newline = newline ? length + 1 : length;
  while (length > 0 && (bytes[length - 1] == '\r' || bytes[length - 1] == ' ' ||
                        bytes[length - 1] == '\t'))
    --length;
  return length;
}

bool is_label(const char* line, size_t length, const char* label) {
  size_t label_length = strlen(label);
  if (length != label_length) return false;
  char text[16];
  memcpy(text, line, length);
  text[length] = '\0';
  return has_prefix(text, label);
}

Kind kind_of(const char* bytes, size_t count, size_t* label_size) {
  *label_size = 0;
  if (has_compressed_magic(bytes, count)) return Kind::compressed;
  if (count < 2 || bytes[0] != '#' || bytes[1] != '!') return Kind::plain;
  size_t with_newline;
  size_t length = first_line_length(bytes, count, &with_newline);
  char start[9] = {};
  memcpy(start, bytes, length < 8 ? length : 8);
  if (has_prefix(start, "#! rnews")) return Kind::plain;
  for (const char* label : kCompressedLabels) {
    if (is_label(bytes, length, label)) {
      *label_size = with_newline;
      return Kind::labelled;
    }
  }
  return Kind::other;
}

// What a compressed bag holds must itself be a batch.
bool names_other_unbatcher(BagText& text) {
  size_t count;
  const char* bytes = text.buffered(&count);
  size_t label_size;
  return kind_of(bytes, count, &label_size) != Kind::plain;
}

}  // namespace

Batch::Batch(platform::Stream& bag, RingPool& rings) : bag_(bag), rings_(rings) {
  size_t count;
  const char* bytes = bag.buffered(&count);
  size_t label_size;
  const Kind kind = kind_of(bytes, count, &label_size);
  kind_ = kind == Kind::labelled ? Kind::compressed : kind;
  if (kind_ != Kind::compressed) return;
  bag.consume(label_size);
  ring_ = rings.take();
  text_ = std::make_unique<CompressedText>(bag, ring_);
}

Batch::~Batch() {
  text_.reset();  // its worker gone before the ring is lent again
  if (ring_) rings_.give_back(ring_);
}

BatchOutcome read_batch(Run& run, Batch& batch) {
  BatchOutcome outcome;
  if (batch.kind_ == Batch::Kind::other) {
    outcome.end = BatchEnd::not_news;
    return outcome;
  }
  if (batch.kind_ == Batch::Kind::plain) {
    PlainBagText text(batch.bag_);
    read_bag(run, text);
    return outcome;
  }
  CompressedText& text = *batch.text_;
  if (!text.failed() && names_other_unbatcher(text)) {
    outcome.end = BatchEnd::not_news;
    return outcome;
  }
  if (!text.failed()) read_bag(run, text);
  if (text.failed()) {
    outcome.end = BatchEnd::damaged;
    outcome.reason = text.reason();
  }
  return outcome;
}

}  // namespace glomby

// The text of a bag as the reader takes it: the bag's own bytes, or what a
// compressed batch decompresses to, read through a buffer either way so
// that the reader cuts lines straight out of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/stream.h"

namespace glomby {

class BagText {
 public:
  virtual ~BagText() = default;

  // The unread bytes, refilled when none are left; an empty view means the
  // end of the text (or that it could not be read on: see failed()).
  const char* buffered(size_t* count) {
    if (pos_ == len_) {
      taken_ += len_;
      pos_ = len_ = 0;
      if (!failed_) refill();
    }
    *count = len_ - pos_;
    return data_ + pos_;
  }
  void consume(size_t count) { pos_ += count; }
  // How many bytes of the text have been consumed.
  uint64_t offset() const { return taken_ + pos_; }
  // Consumes up to `count` bytes; false when the text ends first.
  bool skip(uint64_t count) {
    while (count > 0) {
      size_t have;
      buffered(&have);
      if (have == 0) return false;
      const size_t step = have < count ? have : static_cast<size_t>(count);
      consume(step);
      count -= step;
    }
    return true;
  }

  // The text ended because it is damaged or cut short, not at its end.
  bool failed() const { return failed_; }

 protected:
  // Sets data_ and len_ to the next bytes (len_ 0 at the end), or failed_.
  virtual void refill() = 0;

  const char* data_ = nullptr;
  size_t len_ = 0;
  size_t pos_ = 0;
  uint64_t taken_ = 0;  // bytes of the text before data_
  bool failed_ = false;
};

// The bytes of a bag as they lie in its file.
class PlainBagText : public BagText {
 public:
  explicit PlainBagText(platform::Stream& bag) : bag_(bag) {}

 protected:
  void refill() override {
    data_ = bag_.buffered(&len_);
    bag_.consume(len_);  // the view stays valid until the next refill
  }

 private:
  platform::Stream& bag_;
};

}  // namespace glomby

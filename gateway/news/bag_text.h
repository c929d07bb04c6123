// The text of a bag as the reader takes it: the bag's own bytes, or what a
// compressed batch decompresses to, read through a buffer either way so
// that the reader cuts lines straight out of it.
#pragma once
#include <cstddef>

#include "platform/stream.h"

namespace glomby {

class BagText {
 public:
  virtual ~BagText() = default;

  // The unread bytes, refilled when none are left; an empty view means the
  // end of the text (or that it could not be read on: see failed()).
  const char* buffered(size_t* count) {
    if (pos_ == len_) {
      pos_ = len_ = 0;
      if (!failed_) refill();
    }
    *count = len_ - pos_;
    return data_ + pos_;
  }
  void consume(size_t count) { pos_ += count; }

  // The text ended because it is damaged or cut short, not at its end.
  bool failed() const { return failed_; }

 protected:
  // Sets data_ and len_ to the next bytes (len_ 0 at the end), or failed_.
  virtual void refill() = 0;

  const char* data_ = nullptr;
  size_t len_ = 0;
  size_t pos_ = 0;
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

// Two steps, source to UTF-8 and UTF-8 to the target, so that a failure
// can be told apart: a byte the source does not define (windows-1252 0x81)
// and a character the target lacks each cost one "?" and the conversion
// goes on after it. Either step is left out when its side is UTF-8. iconv
// descriptors are opened once per source and kept for the run: opening one
// loads a conversion module.
#include "gateway/news/charset_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "gateway/news/utf8_text.h"

namespace glomby {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// Runs `cd` over the input, growing `out`; on a byte sequence it cannot
// take, `on_bad` appends a replacement and says how many bytes to skip.
template <typename OnBad>
void run_iconv(iconv_t cd, const char* text, size_t length, std::string* out, OnBad on_bad) {
  char* in = const_cast<char*>(text);
  size_t in_left = length;
  size_t used = out->size();
  out->resize(used + length * 2 + 16);
  while (in_left > 0) {
    char* to = out->data() + used;
    size_t to_left = out->size() - used;
    size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    used = static_cast<size_t>(to - out->data());
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out->resize(out->size() * 2);
      continue;
    }
    // EILSEQ, or EINVAL for a sequence the text ends inside.
    out->resize(used);
    size_t skip = on_bad(in, in_left, out);
    used = out->size();
    if (out->size() < used + in_left * 2 + 16) out->resize(used + in_left * 2 + 16);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  // A stateful target (ISO-2022) may owe its return to the initial state.
  char* to = out->data() + used;
  size_t to_left = out->size() - used;
  if (to_left >= 8 && iconv(cd, nullptr, nullptr, &to, &to_left) != static_cast<size_t>(-1))
    used = static_cast<size_t>(to - out->data());
  out->resize(used);
}

}  // namespace

CharsetConverter::CharsetConverter(const FidoCharset& target) : target_(target) {
  if (!target_.multibyte) {
    std::string name = std::string(target_.iconv_name) + "//TRANSLIT";
    to_target_ = iconv_open(name.c_str(), "UTF-8");
  }
  for (Opened& o : opened_) o.cd = kNone;
}

CharsetConverter::~CharsetConverter() {
  if (to_target_ && to_target_ != kNone) iconv_close(static_cast<iconv_t>(to_target_));
  for (Opened& o : opened_)
    if (o.cd != kNone) iconv_close(static_cast<iconv_t>(o.cd));
}

void* CharsetConverter::reader_for(const char* source) {
  for (Opened& o : opened_)
    if (o.source == source) return o.cd;
  Opened& slot = opened_[next_slot_];
  next_slot_ = (next_slot_ + 1) % (sizeof opened_ / sizeof opened_[0]);
  if (slot.cd != kNone) iconv_close(static_cast<iconv_t>(slot.cd));
  slot.source = source;
  slot.cd = iconv_open("UTF-8", source);
  return slot.cd;
}

bool CharsetConverter::to_utf8(const char* source, const char* text, size_t length,
                               std::string* out) {
  if (strcmp(source, "UTF-8") == 0) {
    if (is_valid_utf8(text, length))
      out->append(text, length);
    else
      append_repaired_utf8(text, length, out);
    return true;
  }
  void* cd = reader_for(source);
  if (cd == kNone) return false;
  run_iconv(static_cast<iconv_t>(cd), text, length, out,
            [](const char*, size_t, std::string* o) {
              o->push_back('?');
              return size_t{1};
            });
  return true;
}

void CharsetConverter::from_utf8(const char* text, size_t length, std::string* out) {
  if (target_.multibyte) {
    out->append(text, length);
    return;
  }
  if (to_target_ == kNone) {  // cannot happen for the table's charsets
    out->append(text, length);
    return;
  }
  run_iconv(static_cast<iconv_t>(to_target_), text, length, out,
            [](const char* at, size_t left, std::string* o) {
              o->push_back('?');
              size_t n = utf8_character_length(at, left);
              return n ? n : size_t{1};
            });
}

bool CharsetConverter::convert(const char* source, const char* text, size_t length,
                               std::string* out) {
  if (!source) source = is_valid_utf8(text, length) ? "UTF-8" : "CP1252";
  if (target_.multibyte) return to_utf8(source, text, length, out);
  middle_.clear();
  if (!to_utf8(source, text, length, &middle_)) return false;
  from_utf8(middle_.data(), middle_.size(), out);
  return true;
}

}  // namespace glomby

// The input is a mail bag of today's articles, read with CHARSET UTF-8 and
// again with CHARSET CP866 on the run of the bag reader target; then the
// decoding layer alone takes it as one MIME entity (header, empty line,
// body), as a header value and as format=flowed text. Bad input must pass,
// never crash; with UTF-8 no field may end inside a character and no line
// may outgrow the line size.
#include <cstring>
#include <string>

#include "fuzz/bag_run.h"
#include "fuzz/fuzz_input.h"
#include "gateway/news/charset_converter.h"
#include "gateway/news/fido_charset.h"
#include "gateway/news/flowed_text.h"
#include "gateway/news/mime_body.h"
#include "gateway/news/mime_library.h"
#include "gateway/news/utf8_text.h"
#include "gateway/run/run.h"

namespace {

constexpr uint16_t kSmallBreak = 300;

void check_lines(const glomby::Message& m) {
  const char* at = m.body;
  const char* end = m.body + m.body_length;
  while (at < end) {
    const char* cr = static_cast<const char*>(memchr(at, '\r', static_cast<size_t>(end - at)));
    const char* line_end = cr ? cr : end;
    // A kludge line carries its 0x01 before the line's characters.
    fuzzing::check(line_end - at <= static_cast<long>(glomby::kLineSize) + 1,
                   "no text line longer than the line size");
    at = line_end + 1;
  }
}

// The subject is always cut back to a character boundary; names and lines
// may end as the input's own bytes did.
void check_utf8_cuts(const glomby::Message& m) {
  fuzzing::check(glomby::utf8_unfinished_tail(m.subject, strlen(m.subject)) == 0,
                 "subject ends on a character boundary");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* charset : {"UTF-8", "CP866"}) {
    auto run = fuzzing::fresh_run(kSmallBreak);
    run->config.settings.charset = glomby::fido_charset(charset);
    fuzzing::read_bag(*run, data, size);
    fuzzing::check_message(*run);
    check_lines(run->message);
    if (run->config.settings.charset->multibyte) check_utf8_cuts(run->message);
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find("\n\n");
  const std::string header = text.substr(0, split == std::string::npos ? text.size() : split + 1);
  const std::string body = split == std::string::npos ? std::string() : text.substr(split + 2);
  glomby::CharsetConverter converter(*glomby::fido_charset("UTF-8"));
  glomby::MimeBodyDecoder decoder(converter);
  std::string out;
  decoder.decode(header, body, &out);

  const std::string value = text.substr(0, text.find('\n'));
  glomby::decode_header_words(value.c_str(), &out);

  out.clear();
  glomby::join_flowed(text.data(), text.size(), size % 2 == 1, &out);
  // Joining removes line ends and stuffing; only a quote mark's blank and
  // the last line end are added.
  fuzzing::check(out.size() <= 2 * size + 1, "flowed text does not grow past its marks");
  return 0;
}

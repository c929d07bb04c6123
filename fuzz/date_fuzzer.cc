// The input is the value of a Date header line. It goes through the value
// form (parse_date) and the line form (take_date, as the bag reader calls
// it), and the result through the date check of dispatch. Where every
// separator the steps look for is present and every number has at most two
// digits the result is fully defined, and a plain, slow restatement of the
// steps below must give the same text.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gateway/news/date_check.h"
#include "gateway/news/header_fields.h"
#include "gateway/news/message.h"
#include "gateway/run/run.h"

namespace {

// The leading digits of `text` as a number, or none when there are more
// than two of them (the two-digit form cannot hold it).
std::optional<unsigned> small_number(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits > 2) return std::nullopt;
  return digits == 0 ? 0u : static_cast<unsigned>(std::stoi(text.substr(0, digits)));
}

// The date text for `v`, or none where the steps leave the result open.
std::optional<std::string> expected_date(const std::string& v) {
  if (v.size() < 5) return std::nullopt;
  if (v[1] != ' ' && v[2] != ' ' && v[3] != ' ' && v[4] != ' ') return std::string();
  size_t p = 0;
  size_t comma = v.substr(0, 5).find(',');
  if (comma != std::string::npos) {
    p = comma + 1;
    if (p < v.size() && v[p] == ' ') ++p;
  }
  size_t blank = v.find(' ', p);
  if (blank == std::string::npos) return std::nullopt;
  auto day = small_number(v.substr(p, blank - p));
  p = blank + 1;
  if (v.size() - p < 3) return std::nullopt;
  std::string month = v.substr(p, 3);
  if (month[0] >= 'a' && month[0] <= 'z') month[0] = static_cast<char>(month[0] - 'a' + 'A');
  for (size_t i = 1; i < 3; ++i)
    if (month[i] >= 'A' && month[i] <= 'Z') month[i] = static_cast<char>(month[i] - 'A' + 'a');
  p = p + 4 <= v.size() ? p + 4 : v.size();
  blank = v.find(' ', p);
  if (blank == std::string::npos) return std::nullopt;
  std::string year_text = v.substr(p, blank - p);
  auto year = small_number(year_text.size() >= 3 ? year_text.substr(2) : year_text);
  p = blank + 1;
  size_t colon = v.find(':', p);
  if (colon == std::string::npos) return std::nullopt;
  auto hour = small_number(v.substr(p, colon - p));
  p = colon + 1;
  std::optional<unsigned> minutes, seconds = 0u;
  colon = v.find(':', p);
  if (colon != std::string::npos) {
    minutes = small_number(v.substr(p, colon - p));
    size_t s = colon + 1;
    seconds = small_number(v.substr(s, v.find(' ', s) - s));
  } else {
    minutes = small_number(v.substr(p, v.find(' ', p) - p));
  }
  if (!day || !year || !hour || !minutes || !seconds) return std::nullopt;
  char text[32];
  snprintf(text, sizeof text, "%02u %3.3s %02u  %02u:%02u:%02u", *day, month.c_str(), *year, *hour,
           *minutes, *seconds);
  return std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The clock's date must pass the check that dispatch applies to it, or
  // every article without a date would get a date the check refuses.
  auto run = std::make_unique<glomby::Run>();
  char now[20];
  glomby::make_current_date(*run, now);
  fuzzing::check(glomby::is_fts_date(now), "the current date has the FTS-0001 form");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bag reader hands over lines of at most 1024 characters, ended at
  // their first NUL; "Date: " takes six of them.
  if (size > glomby::kLineSize - 6) size = glomby::kLineSize - 6;
  std::string value(reinterpret_cast<const char*>(data), size);
  value.resize(strlen(value.c_str()));

  char out[20];
  memset(out, 'x', sizeof out);
  glomby::parse_date(value.c_str(), out);
  fuzzing::check(memchr(out, '\0', sizeof out) != nullptr, "parse_date terminates its result");
  if (auto expected = expected_date(value)) {
    if (*expected != out) {
      fprintf(stderr, "value \"%s\": expected \"%s\", got \"%s\"\n", value.c_str(),
              expected->c_str(), out);
      fuzzing::check(false, "parse_date follows the date steps");
    }
    // A result in the two-digit form with letters for the month is exactly
    // what the date check of dispatch accepts.
    bool letters = expected->size() == 19;
    for (size_t i = 3; letters && i < 6; ++i) {
      char c = (*expected)[i];
      letters = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    fuzzing::check(glomby::is_fts_date(out) == letters, "date check agrees with the shape");
  }

  // The line form: "Date:" and one blank in front of the value.
  std::string line = "Date: " + value;
  auto message = std::make_unique<glomby::Message>();
  glomby::take_date(*message, line.c_str());
  fuzzing::check(strcmp(message->date_text, out) == 0, "take_date agrees with parse_date");

  // The check reads at most 19 characters and stops at the first mismatch,
  // so any text, however short, can be handed to it.
  glomby::is_fts_date(value.c_str());
  return 0;
}

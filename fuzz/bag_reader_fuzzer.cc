// The input is one mail bag. It is read on a fresh run whose areas are all
// packet areas without links, so dispatch reaches every area code path that
// a news article can reach without writing a file. breaklen is small so that
// articles of a few hundred bytes are already broken into parts; a large
// input is read a second time with the largest breaklen, where a part fills
// the body buffer to its last byte but one.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "gateway/news/batch_reader.h"
#include "gateway/news/date_check.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"

namespace {

constexpr uint16_t kSmallBreak = 200;
// A part of this length and one more line of 1024 characters, its carriage
// return and the terminator fill the body buffer exactly.
constexpr uint16_t kLargestBreak = glomby::kBodySize - (glomby::kLineSize + 2);
constexpr size_t kLargeInput = 60000;

glomby::Area packet_area(const char* name, const char* alias) {
  glomby::Area area;
  area.name = name;
  area.kind = glomby::packets;
  if (alias) area.alias = std::string(alias);
  return area;
}

std::unique_ptr<glomby::Run> fresh_run(uint16_t breaklen) {
  auto run = std::make_unique<glomby::Run>();
  glomby::Config& config = run->config;
  config.settings.breaklen = breaklen;
  config.settings.delete_bags = false;
  glomby::Link own;
  own.zone = 2;
  own.net = 280;
  own.node = 10;
  own.domain = std::string("fidonet");
  config.own_addresses.push_back(own);
  config.areas.push_back(packet_area("comp.lang.c", "comp.lang.c"));
  config.areas.push_back(packet_area("rec.humor", "HUMOR"));
  config.areas.push_back(packet_area("BAD_MAIL", "BAD_MAIL"));
  config.areas.push_back(packet_area("alt.test", "ALT.TEST"));
  // A second area for one group: both must be served.
  config.areas.push_back(packet_area("Comp.Lang.C", "CLANGC"));
  glomby::Area plain = packet_area("news.misc", nullptr);
  plain.mode = 0;
  config.areas.push_back(plain);
  run->body_buffer.reset(new char[glomby::kBodySize]);
  run->message.body = run->body_buffer.get();
  run->message.body[0] = '\0';
  return run;
}

// What must hold for the message the reader leaves after its last part.
void check_message(const glomby::Run& run) {
  const glomby::Message& m = run.message;
  using fuzzing::check;
  check(m.body_length < glomby::kBodySize, "body_length within the body buffer");
  check(strlen(m.body) == m.body_length, "body_length is the length of the body text");
  check(m.header_length <= m.body_length, "header within the body");
  check(strlen(m.subject) <= 72, "subject at most 72 characters");
  check(strlen(m.from_name) <= 35 && strlen(m.to_name) <= 35, "names at most 35 characters");
  check(strlen(m.from_text) < sizeof m.from_text && strlen(m.to_text) < sizeof m.to_text,
        "sender and recipient texts terminated");
  check(strlen(m.date_text) < sizeof m.date_text, "date text terminated");
  check(m.group_index == 0, "dispatch leaves group_index at 0");
  for (const auto& entry : m.groups) check(memchr(entry, '\0', sizeof entry), "group entry terminated");
  check(strlen(run.line_buffer) <= glomby::kLineSize, "line within the line buffer");
  unsigned served = 0;
  for (const glomby::Area& area : run.config.areas) served += area.imported;
  check(served == run.total_imported, "area counts add up to the run's count");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t breaklen : {kSmallBreak, kLargestBreak}) {
    if (breaklen == kLargestBreak && size < kLargeInput) break;
    auto run = fresh_run(breaklen);
    auto bag = fuzzing::stream_over(data, size, false);
    try {
      glomby::read_batch(*run, *bag);
    } catch (const glomby::RunEnded&) {
      // The reader stops the run for no reason of its own; an output fault
      // cannot happen without outputs. Either way the state must stay sound.
    }
    check_message(*run);
  }
  return 0;
}

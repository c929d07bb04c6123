/*
 * Prepares a run with a fixed configuration, reads one bag on it and checks the state that is
 * left. All three steps work on the same Run, and fresh_run has to come first: it supplies the
 * body buffer that check_message later measures. The checks hold for an input without a single
 * article as well, since the body starts as an empty text.
 */
#include "fuzz/bag_run.h"

#include <cstring>

#include "fuzz/fuzz_input.h"
#include "gateway/news/batch_reader.h"
#include "gateway/run/stop.h"

namespace fuzzing {

namespace {

// A null alias leaves the area's alias without a value, which is not the same as an empty alias.
glomby::Area packet_area(const char* name, const char* alias) {
  glomby::Area area;
  area.name = name;
  area.kind = glomby::packets;
  if (alias) area.alias = std::string(alias);
  return area;
}

}  // namespace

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
  // The one area here without an alias, and the one whose mode is set explicitly, so the input can
  // also reach an area set up differently from the others.
  glomby::Area plain = packet_area("news.misc", nullptr);
  plain.mode = 0;
  config.areas.push_back(plain);
  // The run owns the buffer and message.body only borrows it. The terminator matters because new
  // char[] leaves the bytes unset and check_message calls strlen on them.
  run->body_buffer.reset(new char[glomby::kBodySize]);
  run->message.body = run->body_buffer.get();
  run->message.body[0] = '\0';
  return run;
}

void check_message(const glomby::Run& run) {
  const glomby::Message& m = run.message;
  // Strictly less, because the terminator needs the last byte of the buffer.
  check(m.body_length < glomby::kBodySize, "body_length within the body buffer");
  // Also fails when a NUL lies inside the counted text, since strlen would stop there.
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
  // For example, 65537 dispatches to one area leave its count at 1, and the run's total masked to
  // 16 bits is 1 too.
  for (const glomby::Area& area : run.config.areas) served += area.imported;
  // An area's count is 16 bits wide, and a small compressed input can unpack
  // to more dispatches than that: the counts agree modulo 65536.
  check((served & 0xFFFF) == (run.total_imported & 0xFFFF), "area counts add up to the run's count");
}

// Only RunEnded is caught; another exception leaves the function and ends the fuzzer. The batch is
// destroyed before the stream it was built on.
void read_bag(glomby::Run& run, const uint8_t* data, size_t size) {
  auto bag = stream_over(data, size, false);
  try {
    glomby::Batch batch(*bag, run.decompressed_rings);
    glomby::read_batch(run, batch);
  } catch (const glomby::RunEnded&) {
  }
}

}  // namespace fuzzing

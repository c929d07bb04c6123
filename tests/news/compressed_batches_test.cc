// Batches as news servers' batchers write them: compressed by compress,
// gzip, bzip2 or xz, with or without the label line, and the bags that are
// damaged or no news batch at all, which are set aside instead of deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::log_messages;
using testing_support::ProgramResult;
using testing_support::read_squish_base;
using testing_support::rnews;
using testing_support::run_glomby;
using testing_support::run_program;
using testing_support::Scratch;
using testing_support::SquishBase;

// A batch of `count` articles from number `first` on, each telling its
// number in subject and body. The lines carry numbers that compress badly,
// so that half of a compressed batch holds several of the decoders' output
// blocks.
std::string plain_batch(unsigned count, unsigned first = 0) {
  std::string batch;
  uint32_t noise = 12345 + first;
  for (unsigned n = first; n < first + count; ++n) {
    std::string body;
    for (unsigned line = 0; line < 12; ++line) {
      body += "Article " + std::to_string(n) + " line " + std::to_string(line) + ":";
      for (int word = 0; word < 6; ++word) {
        noise = noise * 1103515245u + 12345u;
        body += ' ';
        body += std::to_string(noise >> 8);
      }
      body += "\n";
    }
    batch += rnews("From: jdoe@example.com (Jane Doe)\nNewsgroups: news.test\nSubject: Number " +
                   std::to_string(n) + "\nMessage-ID: <" + std::to_string(n) +
                   "@example.com>\nDate: Mon, 2 Aug 1993 14:22:05 GMT\n\n" + body);
  }
  return batch;
}

// What `tool` (with its options to write to standard output) makes of `data`.
std::string compressed(const Scratch& scratch, const std::vector<std::string>& tool,
                       const std::string& data) {
  scratch.write("plain.tmp", data);
  std::vector<std::string> args(tool.begin() + 1, tool.end());
  args.push_back(scratch.path("plain.tmp"));
  ProgramResult result = run_program(tool[0], args);
  EXPECT_EQ(result.exit_code, 0) << tool[0] << ": " << result.err;
  return result.out;
}

class CompressedBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.make_dir("in");
    scratch.make_dir("bases");
    scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nINBOUND " + scratch.path("in") +
                                  "\nLOGFILE " + scratch.path("gate.log") + "\nSECHOI news.test " +
                                  scratch.path("bases/test") + " _ ]\n");
  }
  ProgramResult run() { return run_glomby({scratch.path("gate.cfg")}); }
  // Subject and text of every message in the base.
  std::vector<std::string> delivered() {
    if (!scratch.exists("bases/test.sqd")) return {};
    SquishBase base = read_squish_base(scratch.path("bases/test"));
    EXPECT_EQ(base.faults, std::vector<std::string>{});
    std::vector<std::string> messages;
    for (const auto& m : base.messages) messages.push_back(m.subject + "\n" + m.text);
    return messages;
  }
  // Delivers `bag` alone and returns what it delivered, the base emptied.
  std::vector<std::string> deliver(const std::string& bag) {
    scratch.write("in/0001.bag", bag);
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 20) << result.out;
    std::vector<std::string> messages = delivered();
    std::remove(scratch.path("bases/test.sqd").c_str());
    std::remove(scratch.path("bases/test.sqi").c_str());
    return messages;
  }
  std::vector<std::string> log() { return log_messages(scratch.read("gate.log")); }

  Scratch scratch;
};

struct Kind {
  const char* label;  // the label line, empty for none
  std::vector<std::string> tool;
};

TEST_F(CompressedBatches, DeliverWhatThePlainBatchDelivers) {
  const std::string plain = plain_batch(60);
  const std::vector<std::string> expected = deliver(plain);
  ASSERT_EQ(expected.size(), 60u);
  const Kind kinds[] = {
      {"#! cunbatch\n", {"/usr/bin/compress", "-c"}}, {"#! gunbatch\n", {"/usr/bin/gzip", "-c"}},
      {"#! zunbatch\n", {"/usr/bin/gzip", "-c"}},     {"#! bunbatch\n", {"/usr/bin/bzip2", "-c"}},
      {"#! xunbatch\n", {"/usr/bin/xz", "-c"}},       {"", {"/usr/bin/compress", "-c"}},
      {"", {"/usr/bin/gzip", "-c"}},                  {"", {"/usr/bin/bzip2", "-c"}},
      {"", {"/usr/bin/xz", "-c"}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.tool[0] + " " + kind.label);
    const std::vector<std::string> got = deliver(kind.label + compressed(scratch, kind.tool, plain));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_FALSE(scratch.exists("in/0001.bag"));
  }
}

// Bags of an inbound, by name, and what to make of them.
struct InboundBag {
  const char* name;
  unsigned articles;
  Kind kind;  // no tool: the bag as it is
  bool cut = false;  // the compressed data cut in half
};

// The compressed bags after the first decompress ahead while the bags
// before them are read, each on its own ring; one larger than its ring
// waits for the reader. What the inbound delivers is still what the same
// bags deliver plain, in the same order, and a damaged one is set aside
// after the bags before it are delivered.
TEST_F(CompressedBatches, AnInboundOfCompressedBagsDeliversWhatItsPlainBagsDeliver) {
  const Kind gzip{"#! gunbatch\n", {"/usr/bin/gzip", "-c"}};
  const Kind bzip2{"#! bunbatch\n", {"/usr/bin/bzip2", "-c"}};
  const Kind xz{"", {"/usr/bin/xz", "-c"}};
  const Kind compress{"#! cunbatch\n", {"/usr/bin/compress", "-c"}};
  const Kind plain{"", {}};
  struct Case {
    std::vector<InboundBag> bags;
  };
  // 900 articles are about 900 KB, more than a ring holds.
  const Case cases[] = {
      {{{"0001.bag", 40, gzip}, {"0002.bag", 900, bzip2}, {"0003.bag", 30, xz},
        {"0004.bag", 50, plain}, {"0005.bag", 20, compress}, {"0006.bag", 60, gzip}}},
      {{{"0001.bag", 30, plain}, {"0002.bag", 900, gzip}, {"0003.bag", 400, gzip, true},
        {"0004.bag", 40, xz}, {"0005.bag", 10, gzip}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    unsigned first = 0;
    std::vector<std::string> written;
    for (const InboundBag& bag : c.bags) {
      const std::string text = plain_batch(bag.articles, first);
      first += bag.articles;
      std::vector<std::string> alone = deliver(text);
      ASSERT_EQ(alone.size(), bag.articles);
      std::string data = bag.kind.tool.empty() ? text : compressed(scratch, bag.kind.tool, text);
      if (bag.cut) {
        data.resize(data.size() / 2);
        const std::vector<std::string> got = deliver(bag.kind.label + data);
        ASSERT_GT(got.size(), 0u);
        ASSERT_LT(got.size(), alone.size());
        alone.resize(got.size());
        ASSERT_TRUE(scratch.exists("in/0001.bag.bad"));
        std::remove(scratch.path("in/0001.bag.bad").c_str());
      }
      expected.insert(expected.end(), alone.begin(), alone.end());
      written.push_back(bag.kind.label + data);
    }
    std::remove(scratch.path("gate.log").c_str());
    for (size_t i = 0; i < c.bags.size(); ++i)
      scratch.write(std::string("in/") + c.bags[i].name, written[i]);
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 20) << result.out;
    const std::vector<std::string> got = delivered();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(testing_support::bags_in(scratch.path("in")), std::vector<std::string>{});
    // Each bag in its turn: a damaged one set aside before the next is read.
    std::vector<std::string> turns;
    for (const std::string& line : log())
      if (line.rfind("Processing ", 0) == 0 || line.rfind("Bad batch ", 0) == 0)
        turns.push_back(line.substr(0, line.find(':')));
    std::vector<std::string> expected_turns;
    for (size_t i = 0; i < c.bags.size(); ++i) {
      const std::string name = std::string("in/") + c.bags[i].name;
      expected_turns.push_back("Processing " + scratch.path(name));
      if (c.bags[i].cut) {
        expected_turns.push_back("Bad batch " + scratch.path(name));
        EXPECT_EQ(scratch.read(name + ".bad"), written[i]);
      }
    }
    EXPECT_EQ(turns, expected_turns);
    for (const std::string& name : testing_support::list_dir(scratch.path("in")))
      std::remove(scratch.path("in/" + name).c_str());
    std::remove(scratch.path("bases/test.sqd").c_str());
    std::remove(scratch.path("bases/test.sqi").c_str());
  }
}

TEST_F(CompressedBatches, SummaryCountsTheBytesOfTheBagFile) {
  const std::string bag = "#! gunbatch\n" + compressed(scratch, {"/usr/bin/gzip", "-c"}, plain_batch(3));
  scratch.write("in/0001.bag", bag);
  run();
  const std::string summary = log()[log().size() - 2];
  EXPECT_NE(summary.find("Bytes: " + std::to_string(bag.size()) + " "), std::string::npos)
      << summary;
}

// The last line of the log that begins with `prefix`, or an empty text.
std::string log_line_with(const std::vector<std::string>& lines, const std::string& prefix) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->rfind(prefix, 0) == 0) return *line;
  return "";
}

TEST_F(CompressedBatches, DamagedBatchDeliversItsFirstArticlesAndIsSetAside) {
  const std::string plain = plain_batch(400);
  const std::vector<std::string> all = deliver(plain);
  struct Damage {
    Kind kind;
    // Else one byte in the middle changed. Only xz is sure to stop right
    // there: gzip's check of the whole member is not looked at by the
    // library, bzip2 checks a block only after handing out its text, and
    // compress has no check and no end mark to miss at all.
    bool cut;
  };
  const Damage damages[] = {
      {{"#! gunbatch\n", {"/usr/bin/gzip", "-c"}}, true},
      {{"#! bunbatch\n", {"/usr/bin/bzip2", "-1", "-c"}}, true},
      {{"", {"/usr/bin/xz", "-c"}}, true},
      {{"", {"/usr/bin/xz", "-c"}}, false},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.kind.tool[0] + (damage.cut ? " cut short" : " a byte changed"));
    std::string data = compressed(scratch, damage.kind.tool, plain);
    if (damage.cut)
      data.resize(data.size() / 2);
    else
      data[data.size() / 2] ^= 0x55;
    const std::string bag = damage.kind.label + data;
    scratch.write("in/0001.bag", bag);
    run();
    const std::vector<std::string> got = delivered();
    std::remove(scratch.path("bases/test.sqd").c_str());
    std::remove(scratch.path("bases/test.sqi").c_str());
    // The first articles, as the plain batch gives them, and none past the damage.
    ASSERT_LT(got.size(), all.size());
    if (damage.cut) {
      EXPECT_GT(got.size(), 0u);
    }
    EXPECT_TRUE(got == std::vector<std::string>(all.begin(), all.begin() + got.size()));
    EXPECT_FALSE(scratch.exists("in/0001.bag"));
    EXPECT_EQ(scratch.read("in/0001.bag.bad"), bag);
    const std::string prefix = "Bad batch " + scratch.path("in/0001.bag") + ": ";
    const std::string line = log_line_with(log(), "Bad batch ");
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    EXPECT_GT(line.size(), prefix.size());
    std::remove(scratch.path("in/0001.bag.bad").c_str());
    std::remove(scratch.path("gate.log").c_str());
  }
}

TEST_F(CompressedBatches, BagsOfOtherUnbatchersAreSetAsideUnread) {
  const std::string gzipped = compressed(scratch, {"/usr/bin/gzip", "-c"}, plain_batch(2));
  const std::string bags[] = {
      "#! funbatch\n" + gzipped,                    // an unbatcher we do not know
      std::string("#!\x7f\x45LF\x02\x01\0\0", 10),  // binary data
      "#! gunbatch\n" + plain_batch(2),             // labelled, but not compressed
      "#! gunbatch\n" + compressed(scratch, {"/usr/bin/gzip", "-c"}, "#! cunbatch\n" + gzipped),
  };
  for (const std::string& bag : bags) {
    SCOPED_TRACE(bag.substr(0, 12));
    scratch.write("in/0001.bag", bag);
    ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 10);
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(scratch.read("in/0001.bag.bad"), bag);
    std::remove(scratch.path("in/0001.bag.bad").c_str());
  }
  const std::vector<std::string> lines = log();
  const std::string path = scratch.path("in/0001.bag");
  std::vector<std::string> set_aside;
  for (const std::string& line : lines)
    if (line.find(" batch ") != std::string::npos) set_aside.push_back(line);
  ASSERT_EQ(set_aside.size(), 4u);
  EXPECT_EQ(set_aside[0], "Not a news batch " + path);
  EXPECT_EQ(set_aside[1], "Not a news batch " + path);
  EXPECT_EQ(set_aside[2], "Bad batch " + path + ": not compressed");
  EXPECT_EQ(set_aside[3], "Not a news batch " + path);
}

TEST_F(CompressedBatches, ABagSetAsideBeforeIsNotReplaced) {
  scratch.write("in/0001.bag.bad", "older");
  scratch.write("in/0001.bag", "#! funbatch\nnewer");
  run();
  EXPECT_EQ(scratch.read("in/0001.bag.bad"), "older");
  EXPECT_EQ(scratch.read("in/0001.bag.1.bad"), "#! funbatch\nnewer");
  EXPECT_FALSE(scratch.exists("in/0001.bag"));
}

}  // namespace

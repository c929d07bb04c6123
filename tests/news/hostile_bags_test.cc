// News comes from the network: no bag may crash the gateway, overflow a
// field or lose the sound shape of a base. Run under the sanitizer build,
// these tests also catch reads and writes outside any buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/squish_reader.h"

namespace {

using testing_support::ProgramResult;
using testing_support::read_squish_base;
using testing_support::rnews;
using testing_support::run_glomby;
using testing_support::Scratch;

// A fixed seed gives the same bytes on each run, so a failing case can be repeated. The cast keeps
// the low eight bits of each random number, so NULs, line feeds and 0x01 bytes can all turn up.
std::string garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Puts comp.a, the one group that the test's configuration carries, behind all the others:
// many_groups(100) names comp.g0 to comp.g99 and then comp.a as the 101st.
std::string many_groups(int count) {
  std::string line = "Newsgroups: ";
  for (int i = 0; i < count; ++i) line += (i ? ",comp.g" : "comp.g") + std::to_string(i);
  return line + ",comp.a";
}

TEST(HostileBags, NeitherCrashNorCorruption) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bag;
  };
  const std::string header = "Newsgroups: comp.a\nSubject: s\n";
  // The s suffix matters for the cases with NUL bytes: it keeps the literal's full length, where a
  // plain literal would end at its first NUL. The truncated article announces 5000 bytes and
  // brings six.
  const std::vector<Case> cases = {
      {"binary garbage", garbage(300000, 1)},
      {"garbage after a header", rnews(header + "\n" + garbage(100000, 2))},
      {"NUL bytes everywhere", rnews("News\0groups: comp.a\nSubject: \0\0\n\n\0\0\0\nx\0y\n"s) +
                                   rnews(header + "\n\0\n"s)},
      {"lines far over 1024", rnews(header + "\n" + std::string(200000, 'x') + "\n")},
      {"header larger than the body buffer",
       rnews(header + std::string(3000, 'X') + ": " + std::string(100000, 'h') + "\n" +
             [] {
               std::string lines;
               // Each filler line is over 500 characters, so the 200 of them add more than 100000
               // bytes to a header that already has one line of that size.
               for (int i = 0; i < 200; ++i) lines += "X-Filler-" + std::to_string(i) + ": " +
                                                      std::string(500, 'f') + "\n";
               return lines;
             }() + "\nbody\n")},
      {"100 newsgroups", rnews(many_groups(100) + "\nSubject: many\n\nx\n")},
      {"10000-character From, To and Subject",
       rnews("Newsgroups: comp.a\nFrom: " + std::string(10000, 'f') + " (" +
             std::string(10000, 'n') + ")\nTo: (" + std::string(10000, 't') + ")\nSubject: " +
             std::string(10000, 's') + "\nDate: " + std::string(10000, '9') + "\n\nx\n")},
      {"truncated last article", rnews(header + "\nfirst\n") + "#! rnews 5000\nNewsgr"},
      {"only separators", std::string(5000, '\n') + "#! rnews\n#! rnews\n\n\n"},
      {"carriage returns and Ctrl-Z", rnews(header + "\r\r\r\n\x1a\x1a\nz\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no base or log of an earlier bag can hide what this
    // one does.
    Scratch scratch;
    scratch.make_dir("in");
    scratch.make_dir("bases");
    scratch.write("gate.cfg", "ADDRESS 2:280/10.0@fidonet\nBREAKLEN 2000\nINBOUND " +
                                  scratch.path("in") + "\nLOGFILE " + scratch.path("gate.log") +
                                  "\nSECHOI comp.a " + scratch.path("bases/a") + " _ ]\n");
    scratch.write("in/hostile.bag", c.bag);
    ProgramResult result = run_glomby({scratch.path("gate.cfg")});
    // A crash shows as the signal that ended the program; an abnormal end with some other exit
    // code is caught by the next check.
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.exit_code == 10 || result.exit_code == 20) << result.exit_code;
    // The bag has to leave the inbound whatever it held, or the next run would meet it again.
    EXPECT_FALSE(scratch.exists("in/hostile.bag"));
    // A bag may yield no message for comp.a, and then a missing base is no failure. If there is
    // one, it must be sound and each field within its limit.
    if (scratch.exists("bases/a.sqd")) {
      testing_support::SquishBase base = read_squish_base(scratch.path("bases/a"));
      // Compared with an empty list rather than tested for emptiness, so that a failure prints the
      // faults themselves.
      EXPECT_EQ(base.faults, std::vector<std::string>{});
      for (const auto& m : base.messages) {
        EXPECT_LE(m.from.size(), 35u);
        EXPECT_LE(m.to.size(), 35u);
        EXPECT_LE(m.subject.size(), 72u);
        EXPECT_LE(m.text.size(), 65534u);
      }
    }
  }
}

}  // namespace

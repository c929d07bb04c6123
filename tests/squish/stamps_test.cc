// The date stamps of a message: written from its date text, arrived from
// the clock. Two-digit years below 80 are 20xx.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

// The last two fields are packed DOS words, compared with the stamp's raw values.
struct StampCase {
  const char* date_header;
  const char* date_text;
  uint16_t date;
  uint16_t time;
};

// Day in bits 0 to 4, month from bit 5, years since 1980 from bit 9. 1 Aug 1994 is 1 | 8 << 5 | 14
// << 9, or 0x1D01; tm_mon counts from 0, hence the + 1.
uint16_t dos_date(const struct tm& t) {
  return static_cast<uint16_t>(t.tm_mday | (t.tm_mon + 1) << 5 | (t.tm_year + 1900 - 1980) << 9);
}

// Times hold seconds halved: 12:34:56 is 12 << 11 | 34 << 5 | 28, or 0x645C, and an odd 09 becomes
// 4. Year 79 is expected as 2079, 99 years after 1980, and the unknown month Xyz as month 13 with
// its text kept.
TEST(Stamps, DateWrittenAndDateArrived) {
  const StampCase cases[] = {
      {"Mon, 01 Aug 94 12:34:56 GMT", "01 Aug 94  12:34:56", 0x1D01, 0x645C},
      {"5 Jan 2001 07:08:09", "05 Jan 01  07:08:09", 21 << 9 | 1 << 5 | 5, 7 << 11 | 8 << 5 | 4},
      {"31 Dec 1999 23:59:59", "31 Dec 99  23:59:59", 19 << 9 | 12 << 5 | 31,
       23 << 11 | 59 << 5 | 29},
      {"1 Jan 80 00:00:00", "01 Jan 80  00:00:00", 1 << 5 | 1, 0},
      {"29 Feb 79 01:02:03", "29 Feb 79  01:02:03", 99 << 9 | 2 << 5 | 29, 1 << 11 | 2 << 5 | 1},
      {"2 Xyz 95 10:00:00", "02 Xyz 95  10:00:00", 15 << 9 | 13 << 5 | 2, 10 << 11},
  };
  Gateway g;
  g.configure(g.area_line("comp.test", "comp"));
  std::vector<Article> articles;
  for (const StampCase& c : cases) {
    Article a;
    a.date = c.date_header;
    articles.push_back(a);
  }
  g.add_bag("0001.bag", articles);
  // The clock is read on both sides of the run, so a run that crosses midnight may match either
  // local date.
  time_t before = time(nullptr);
  ASSERT_EQ(g.run().exit_code, 20);
  time_t after = time(nullptr);
  struct tm t0, t1;
  localtime_r(&before, &t0);
  localtime_r(&after, &t1);

  testing_support::SquishBase base = read_sound_base(g.base("comp"));
  ASSERT_EQ(base.messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].date_header);
    const testing_support::SquishMessage& m = base.messages[i];
    EXPECT_EQ(m.date_text, cases[i].date_text);
    EXPECT_EQ(m.written.date, cases[i].date);
    EXPECT_EQ(m.written.time, cases[i].time);
    EXPECT_TRUE(m.arrived.date == dos_date(t0) || m.arrived.date == dos_date(t1))
        << std::hex << m.arrived.date;
  }
}

}  // namespace
}  // namespace squish_tests

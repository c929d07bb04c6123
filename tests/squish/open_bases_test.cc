// The bases a run writes back: more areas in turn than are queued at
// once, so that bases wait for room and are opened again within the run;
// far more areas than open files; two areas on one base; and a base held
// by another program while others are open, which the run lets go of
// before it waits.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gateway/squish/squish_writer.h"
#include "tests/squish/squish_fixture.h"

namespace squish_tests {
namespace {

struct TurnsCase {
  const char* name;
  unsigned areas;
  // The area of the n-th article.
  unsigned (*area_of)(unsigned n, unsigned areas);
  unsigned articles;
  bool one_base;  // all areas write to one base
};

const unsigned kBeyond = static_cast<unsigned>(glomby::kQueuedBasesMax) + 8;

const TurnsCase kTurns[] = {
    {"round robin over more areas than are written back at once", kBeyond,
     [](unsigned n, unsigned areas) { return n % areas; }, 3 * kBeyond, false},
    {"a busy area between all the others", kBeyond,
     [](unsigned n, unsigned areas) { return n % 2 ? 0 : (n / 2) % (areas - 1) + 1; },
     4 * kBeyond, false},
    {"two areas on one base", 2, [](unsigned n, unsigned areas) { return n % areas; }, 9, true},
};

TEST(OpenBases, AreasInTurnLeaveEveryBaseWholeAndInOrder) {
  for (const TurnsCase& c : kTurns) {
    SCOPED_TRACE(c.name);
    Gateway g;
    std::string lines;
    for (unsigned a = 0; a < c.areas; ++a) {
      const std::string base = c.one_base ? "shared" : "b" + std::to_string(a);
      lines += g.area_line("comp.g" + std::to_string(a), base);
    }
    g.configure(lines);

    std::vector<Article> articles;
    std::map<std::string, std::vector<std::string>> expected;  // base -> subjects
    for (unsigned n = 0; n < c.articles; ++n) {
      const unsigned a = c.area_of(n, c.areas);
      Article article;
      article.group = "comp.g" + std::to_string(a);
      article.subject = "Number " + std::to_string(n);
      article.body = std::string(20 + n % 7 * 50, static_cast<char>('a' + n % 26)) + "\n";
      articles.push_back(article);
      expected[c.one_base ? "shared" : "b" + std::to_string(a)].push_back(article.subject);
    }
    // Over two bags, so that sync points fall while the bases are open.
    const size_t half = articles.size() / 2;
    g.add_bag("0001.bag", {articles.begin(), articles.begin() + static_cast<long>(half)});
    g.add_bag("0002.bag", {articles.begin() + static_cast<long>(half), articles.end()});
    ASSERT_EQ(g.run().exit_code, 20);
    EXPECT_FALSE(g.bag_exists("0001.bag"));
    EXPECT_FALSE(g.bag_exists("0002.bag"));

    for (const auto& [name, subjects] : expected) {
      SCOPED_TRACE(name);
      testing_support::SquishBase base = read_sound_base(g.base(name));
      ASSERT_EQ(base.messages.size(), subjects.size());
      for (size_t k = 0; k < subjects.size(); ++k) {
        EXPECT_EQ(base.messages[k].subject, subjects[k]);
        EXPECT_EQ(base.messages[k].unique_id, static_cast<uint32_t>(k + 1));
      }
    }
    for (const std::string& line : g.log()) EXPECT_EQ(line.rfind("Repaired", 0), std::string::npos);
  }
}

TEST(OpenBases, ManyAreasFitALowLimitOfOpenFiles) {
  // Far more areas, in turn, than descriptors: a run that kept its bases
  // open would stop with "Too many open files!".
  const unsigned kAreas = 300;
  Gateway g;
  std::string lines;
  for (unsigned a = 0; a < kAreas; ++a)
    lines += g.area_line("comp.g" + std::to_string(a), "b" + std::to_string(a));
  g.configure(lines);
  std::vector<Article> articles;
  for (unsigned n = 0; n < 2 * kAreas; ++n) {
    Article article;
    article.group = "comp.g" + std::to_string(n % kAreas);
    article.subject = "Number " + std::to_string(n);
    articles.push_back(article);
  }
  g.add_bag("0001.bag", {articles.begin(), articles.begin() + kAreas});
  g.add_bag("0002.bag", {articles.begin() + kAreas, articles.end()});
  testing_support::ProgramOptions options;
  options.open_files_limit = 24;
  auto result = g.run(options);
  ASSERT_EQ(result.exit_code, 20) << result.out.substr(0, 2000) << result.err;
  EXPECT_FALSE(g.bag_exists("0001.bag"));
  EXPECT_FALSE(g.bag_exists("0002.bag"));
  for (unsigned a = 0; a < kAreas; ++a) {
    SCOPED_TRACE(a);
    testing_support::SquishBase base = read_sound_base(g.base("b" + std::to_string(a)));
    ASSERT_EQ(base.messages.size(), 2u);
    EXPECT_EQ(base.messages[0].subject, "Number " + std::to_string(a));
    EXPECT_EQ(base.messages[1].subject, "Number " + std::to_string(a + kAreas));
  }
}

TEST(OpenBases, AnOpenBaseIsLetGoWhileAnotherIsWaitedFor) {
  // The first article opens base a; base b is held by another program, so
  // the run waits for it. Before that wait it lets go of a: a second run
  // waiting for a is not held up by us while we wait for what it may hold.
  Gateway g;
  g.configure("shareretries 2\n" + g.area_line("comp.a", "a") + g.area_line("comp.b", "b"));
  Article first;
  first.group = "comp.a";
  Article second;
  second.group = "comp.b";
  g.add_bag("0001.bag", {first, second});
  const std::string a = g.base("a") + ".sqd";
  const std::string b = g.base("b") + ".sqd";
  g.write("bases/a.sqd", "");
  g.write("bases/b.sqd", "");
  testing_support::LockHolder holder(b);

  // Opens of b and closes of a, in the order they happen.
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  const int watch_a = inotify_add_watch(watch, a.c_str(), IN_CLOSE_WRITE);
  const int watch_b = inotify_add_watch(watch, b.c_str(), IN_OPEN);
  ASSERT_GE(watch_a, 0);
  ASSERT_GE(watch_b, 0);
  std::atomic<bool> done{false};
  testing_support::ProgramResult result;
  std::thread run([&] {
    result = g.run();
    done = true;
  });
  std::string events;  // 'b' an open of b, 'a' a close of a
  for (bool last = false; !last;) {
    last = done;  // one more read after the run has ended
    usleep(20 * 1000);
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        events += event->wd == watch_a ? 'a' : 'b';
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  run.join();
  close(watch);

  EXPECT_NE(result.out.find("Share retry #1 of 2 on " + b), std::string::npos) << result.out;
  ASSERT_FALSE(g.log().empty());
  EXPECT_EQ(g.log().back(), "Can't create " + b + ": held by another program");
  // Two attempts on b, and a closed before the second, not only as the run
  // ends.
  EXPECT_EQ(std::count(events.begin(), events.end(), 'b'), 2) << events;
  EXPECT_LT(events.find('a'), events.rfind('b')) << events;
  EXPECT_TRUE(g.bag_exists("0001.bag"));
  testing_support::SquishBase base = read_sound_base(g.base("a"));
  EXPECT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(g.read("bases/b.sqd"), "");
}

}  // namespace
}  // namespace squish_tests

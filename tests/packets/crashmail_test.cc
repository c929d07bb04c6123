// The gateway's binary packets tossed by a real tosser, crashmail, into JAM
// areas: every message must arrive in the area of its tag with its names,
// subject, text, SEEN-BY and PATH, and nothing may be refused or bad.
// Skipped when crashmail is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/packets/article_text.h"
#include "tests/packets/outbound_fixture.h"

namespace {

using std::string;
using testing_support::article;
using testing_support::article_text;
using testing_support::le16;
using testing_support::le32;
using testing_support::OutboundRun;

string find_crashmail() {
  const char* path = getenv("PATH");
  string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == string::npos) end = dirs.size();
    const string candidate = dirs.substr(start, end - start) + "/crashmail";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// One message of a JAM base, as the header subfields and the text hold it.
struct JamMessage {
  string from, to, subject, text, seen_by, path;
};

// The messages of the JAM base `base` (".jhr" and ".jdt" beside it), in
// the order of the base; deleted ones are left out.
std::vector<JamMessage> read_jam(const string& base) {
  std::vector<JamMessage> messages;
  const string headers = testing_support::read_file(base + ".jhr");
  const string texts = testing_support::read_file(base + ".jdt");
  for (size_t at = 1024; at + 76 <= headers.size();) {
    if (headers.compare(at, 4, string("JAM\0", 4)) != 0) {
      ADD_FAILURE() << "no message header at " << at << " in " << base;
      break;
    }
    const uint32_t fields_length = le32(headers, at + 8);
    const uint32_t attributes = le32(headers, at + 52);
    const uint32_t text_offset = le32(headers, at + 60);
    const uint32_t text_length = le32(headers, at + 64);
    JamMessage m;
    for (size_t f = at + 76; f + 8 <= at + 76 + fields_length;) {
      const uint16_t id = le16(headers, f);
      const uint32_t length = le32(headers, f + 4);
      const string data = headers.substr(f + 8, length);
      if (id == 2) m.from = data;
      if (id == 3) m.to = data;
      if (id == 6) m.subject = data;
      if (id == 2001) m.seen_by += data;
      if (id == 2002) m.path += data;
      f += 8 + length;
    }
    m.text = texts.substr(text_offset, text_length);
    if (!(attributes & 0x80000000u)) messages.push_back(m);
    at += 76 + fields_length;
  }
  return messages;
}

struct KindCase {
  const char* name;  // of the test
  const char* prefix;  // of the link in the area lines
  const char* domain;  // "@" and the domain of own address and link
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// Crashmail misreads the addresses of 2.2 packets with domains in their
// header, so those go without.
const KindCase kKinds[] = {
    {"Type2", "S", "@fidonet"},
    {"Type2Plus", "+", "@fidonet"},
    {"Type2_2", "", "@"},
};

const string kLongFrom = "A Sender Whose Name Is Much Longer Than Thirty-Five Characters";
const string kLongTo = "A Recipient Named At Great Length, Far Beyond The Limit";
const string kLongSubject =
    "A subject line that goes on and on, past the seventy-one characters a packed message holds";

class Crashmail : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    crashmail_ = find_crashmail();
    if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed";
  }

  // Tosses `packet` with crashmail as 2:240/10, whose only node is 2:240/5.
  string toss(OutboundRun& s, const string& packet) {
    const string dir = s.scratch.path("cm");
    s.scratch.write("cm/in/00000001.pkt", packet);
    s.scratch.make_dir("cm/out");
    s.scratch.make_dir("cm/tmp");
    s.scratch.make_dir("cm/msg");
    string prefs = "SYSOP \"Test\"\nLOGFILE \"" + dir + "/crashmail.log\"\nLOGLEVEL 5\n" +
                   "DUPEFILE \"" + dir + "/dupes\" 200\nDUPEMODE BAD\nDEFAULTZONE 2\n" +
                   "INBOUND \"" + dir + "/in\"\nOUTBOUND \"" + dir + "/out\"\n" +
                   "TEMPDIR \"" + dir + "/tmp\"\nCREATEPKTDIR \"" + dir + "/tmp\"\n" +
                   "PACKETDIR \"" + dir + "/out\"\nSTATSFILE \"" + dir + "/stats\"\n" +
                   "IMPORTSEENBY\nAKA 2:240/10.0\nDOMAIN \"fidonet\"\nNODE 2:240/5.0 \"\" \"\"\n" +
                   "NETMAIL \"NETMAIL\" 2:240/10.0 JAM \"" + dir + "/msg/netmail\"\n" +
                   "AREA \"BAD\" 2:240/10.0 JAM \"" + dir + "/msg/bad\"\n";
    for (const char* tag : {"comp.a", "comp.b", "HUMOR"})
      prefs += "AREA \"" + string(tag) + "\" 2:240/10.0 JAM \"" + dir + "/msg/" + tag +
               "\"\nEXPORT 2:240/5.0\n";
    s.scratch.write("cm/crashmail.prefs", prefs);
    const auto result = testing_support::run_program(
        crashmail_, {"SETTINGS", dir + "/crashmail.prefs", "TOSS"}, {dir, {}, 0, false, 120});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return s.scratch.read("cm/crashmail.log");
  }

  string crashmail_;
};

TEST_P(Crashmail, TossesEveryMessageIntoTheAreaOfItsTag) {
  const KindCase& kind = GetParam();
  OutboundRun s;
  const string link = string(kind.prefix) + "2:240/10.0" + kind.domain;
  s.configure("ADDRESS 2:240/5.0" + string(kind.domain) + "\n" +
              "BREAKLEN 4000\n"
              "PECHOI comp.a x _ " + link + "\n"
              "PECHOI comp.b x _ " + link + "\n"
              "PECHOI rec.humor x HUMOR " + link + "\n");

  const std::vector<string> named = {"Newsgroups: comp.a", "Subject: " + kLongSubject,
                                     "From: x (" + kLongFrom + ")", "To: " + kLongTo,
                                     "Date: Mon, 1 Aug 94 12:34:56 GMT", "Message-ID: <1@x>"};
  const std::vector<string> crossed = {"Newsgroups: comp.b,rec.humor", "Subject: Both",
                                       "From: Jane Roe", "Date: Mon, 1 Aug 94 12:35:00 GMT"};
  const std::vector<string> long_one = {"Newsgroups: comp.a", "Subject: Long",
                                        "From: Jim", "Date: Mon, 1 Aug 94 12:36:00 GMT"};
  std::vector<string> long_body;
  for (int i = 0; i < 150; ++i)
    long_body.push_back("Line " + std::to_string(i) + " of a long article, " + string(50, '-'));
  s.add_bag("a.bag", {article(named, {"Hello"}), article(crossed, {"To both groups"}),
                      article(long_one, long_body)});
  const auto result = s.run();
  ASSERT_EQ(result.exit_code, 20) << result.out << result.err;

  const string log = toss(s, s.packet("/00f0000a.OUT"));
  EXPECT_NE(log.find("Bad messages:      0   Duplicate messages:      0"), string::npos) << log;
  EXPECT_EQ(testing_support::list_dir(s.scratch.path("cm/in")), std::vector<string>{}) << log;
  EXPECT_FALSE(s.scratch.exists("cm/msg/bad.jhr") &&
               !read_jam(s.scratch.path("cm/msg/bad")).empty())
      << log;

  // What each area should hold: names, subject and text as the packed
  // messages carry them (the kludges of the text go to their subfields).
  auto text_of = [](const string& kludged) {
    string text;
    for (size_t at = 0; at < kludged.size();) {
      size_t end = kludged.find('\r', at);
      end = end == string::npos ? kludged.size() : end + 1;
      if (kludged[at] != '\x01') text += kludged.substr(at, end - at);
      at = end;
    }
    return text;
  };
  struct Expected {
    string from, to, subject, text;
  };
  std::map<string, std::vector<Expected>> expected;
  expected["comp.a"].push_back({kLongFrom.substr(0, 35), kLongTo.substr(0, 35),
                                kLongSubject.substr(0, 71),
                                text_of(article_text(named, {"Hello"}))});
  for (const char* area : {"HUMOR", "comp.b"})
    expected[area].push_back({"Jane Roe", "All", "Both",
                              text_of(article_text(crossed, {"To both groups"}))});
  // The long article: parts of the reader (at least 4000 bytes each but
  // for the last), each one message; the later parts have the marked
  // subject.
  {
    const string head = article_text(long_one, {});
    string part = head;
    string subject = "Long";
    auto add_part = [&](const string& text) {
      expected["comp.a"].push_back({"Jim", "All", subject, text_of(text)});
    };
    for (const string& line : long_body) {
      if (part.size() >= 4000) {
        add_part(part);
        part = head;
        subject = "Long[cont]";
      }
      part += line + "\r";
    }
    add_part(part);
  }

  for (const auto& [area, wanted] : expected) {
    SCOPED_TRACE(area);
    const auto got = read_jam(s.scratch.path("cm/msg/" + area));
    ASSERT_EQ(got.size(), wanted.size()) << log;
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].from, wanted[i].from);
      EXPECT_EQ(got[i].to, wanted[i].to);
      EXPECT_EQ(got[i].subject, wanted[i].subject);
      EXPECT_EQ(got[i].text, wanted[i].text);
      // Crashmail adds itself to the PATH; SEEN-BY names both already.
      EXPECT_EQ(got[i].seen_by, "240/5 10");
      EXPECT_EQ(got[i].path, "240/5 10");
    }
  }
}

// With MSGID, a packet tossed twice imports once, and so does the packet of
// a second run over the same bag (as after a crash before the bag was
// deleted): the tosser's dupe check knows every message by its MSGID.
TEST_P(Crashmail, APacketTossedTwiceImportsOnce) {
  const KindCase& kind = GetParam();
  OutboundRun s;
  const string link = string(kind.prefix) + "2:240/10.0" + kind.domain;
  s.configure("ADDRESS 2:240/5.0" + string(kind.domain) + "\nMSGID\nORIGIN A gate\n" +
              "BREAKLEN 2000\nPECHOI comp.a x _ " + link + "\n");
  std::vector<string> long_body;
  for (int i = 0; i < 60; ++i) long_body.push_back("Line " + std::to_string(i) + string(50, '-'));
  const std::vector<string> bag = {
      article({"Newsgroups: comp.a", "Subject: One", "From: Jim", "Message-ID: <1@x>"}, {"Hi"}),
      article({"Newsgroups: comp.a", "Subject: Re: One", "From: Jane", "Message-ID: <2@x>",
               "References: <1@x>"},
              {"Hello"}),
      article({"Newsgroups: comp.a", "Subject: Long", "From: Jim", "Message-ID: <3@x>"},
              long_body)};
  s.add_bag("a.bag", bag);
  ASSERT_EQ(s.run().exit_code, 20);
  const string packet = s.packet("/00f0000a.OUT");

  const string first = toss(s, packet);
  const size_t imported = read_jam(s.scratch.path("cm/msg/comp.a")).size();
  EXPECT_EQ(imported, 4u) << first;  // the long article in two parts
  EXPECT_NE(first.find("Duplicate messages:      0"), string::npos) << first;

  const string second = toss(s, packet).substr(first.size());
  EXPECT_NE(second.find("Duplicate messages:      4"), string::npos) << second;
  EXPECT_EQ(read_jam(s.scratch.path("cm/msg/comp.a")).size(), imported);

  std::remove(s.out("/00f0000a.OUT").c_str());
  s.add_bag("a.bag", bag);
  ASSERT_EQ(s.run().exit_code, 20);
  const string third = toss(s, s.packet("/00f0000a.OUT")).substr(first.size() + second.size());
  EXPECT_NE(third.find("Duplicate messages:      4"), string::npos) << third;
  EXPECT_EQ(read_jam(s.scratch.path("cm/msg/comp.a")).size(), imported);
  for (const JamMessage& m : read_jam(s.scratch.path("cm/msg/comp.a"))) {
    const string origin = "\r---\r * Origin: A gate (2:240/5.0" +
                          string(kind.domain[1] ? kind.domain : "") + ")\r";
    EXPECT_EQ(m.text.substr(m.text.size() - std::min(m.text.size(), origin.size())), origin);
  }
}

// With CHARSET UTF-8 the tosser takes the decoded names and subject, cut
// to its limits at character boundaries, and the decoded text.
TEST_P(Crashmail, TakesTheDecodedUtf8Article) {
  const KindCase& kind = GetParam();
  OutboundRun s;
  const string link = string(kind.prefix) + "2:240/10.0" + kind.domain;
  s.configure("ADDRESS 2:240/5.0" + string(kind.domain) + "\nCHARSET UTF-8\n" +
              "PECHOI comp.a x _ " + link + "\n");
  string zhe;
  for (int i = 0; i < 40; ++i) zhe += "\xD0\x96";
  // "bb" and "aa" put the cuts at 35 and 71 bytes inside a character.
  const string from_word = "=?UTF-8?Q?bb" + [&] {
    string q;
    for (int i = 0; i < 40; ++i) q += "=D0=96";
    return q;
  }() + "?=";
  s.add_bag("a.bag",
            {article({"Newsgroups: comp.a", "Subject: aa" + zhe, "From: " + from_word + " <b@x.org>",
                      "Content-Type: text/plain; charset=utf-8",
                      "Content-Transfer-Encoding: quoted-printable"},
                     {"Gr=C3=BC=C3=9Fe"})});
  ASSERT_EQ(s.run().exit_code, 20);
  const string log = toss(s, s.packet("/00f0000a.OUT"));
  EXPECT_NE(log.find("Bad messages:      0"), string::npos) << log;
  const auto got = read_jam(s.scratch.path("cm/msg/comp.a"));
  ASSERT_EQ(got.size(), 1u) << log;
  EXPECT_EQ(got[0].from, "bb" + zhe.substr(0, 32));
  EXPECT_EQ(got[0].subject, "aa" + zhe.substr(0, 68));
  EXPECT_NE(got[0].text.find("\rGr\xC3\xBC\xC3\x9F" "e\r"), string::npos) << got[0].text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Crashmail, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return string(info.param.name); });

}  // namespace

// Today's articles through the whole gateway with CHARSET: MIME bodies,
// encoded words and charsets as the Squish base and the packet of a link
// carry them, cuts that never split a character, and bad input passed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/news/fido_charset.h"
#include "gateway/news/utf8_text.h"
#include "tests/packets/outbound_fixture.h"
#include "tests/support/squish_reader.h"

namespace {

using std::string;
using testing_support::OutboundRun;
using testing_support::packed_messages;
using testing_support::PackedMessage;
using testing_support::read_squish_base;
using testing_support::SquishBase;
using testing_support::SquishMessage;

// One area, stored in a base and sent to 2:280/11 in type 2.2 packets.
struct CharsetRun {
  // `charset_line` gets its newline here and may be empty, which gives a run without CHARSET.
  // `extra` is placed directly before the area line, so it must bring its own final newline.
  explicit CharsetRun(const string& charset_line, const string& extra = "") {
    system.scratch.make_dir("bases");
    system.configure("ADDRESS 2:280/10.0@fidonet\n" + charset_line + "\n" + extra +
                     "SECHOI alt.test " + system.scratch.path("bases/alt") +
                     " _ 2:280/11.0@fidonet\n");
  }
  // Puts all articles into one bag, runs the gateway and loads both results. The packet name is
  // the link's net and node in hex: 280 is 0118 and 11 is 000b. The size check lets callers use
  // the same index for `stored` and `sent`.
  void run(const std::vector<string>& articles) {
    system.add_bag("0001.bag", articles);
    testing_support::ProgramResult result = system.run();
    EXPECT_EQ(result.exit_code, 20) << result.out << result.err;
    SquishBase base = read_squish_base(system.scratch.path("bases/alt"));
    EXPECT_EQ(base.faults, std::vector<string>{});
    stored = base.messages;
    sent = packed_messages(system.packet("/0118000b.OUT"));
    EXPECT_EQ(stored.size(), sent.size());  // a part is one packed message
  }
  OutboundRun system;
  std::vector<SquishMessage> stored;
  std::vector<PackedMessage> sent;
};

// Ends after the last header line without the blank line, so callers can pass more headers, each
// with its newline, and then add "\n" to start the body.
string header(const string& from, const string& subject, const string& more = "") {
  return "Path: news.example.net!not-for-mail\nFrom: " + from +
         "\nNewsgroups: alt.test\nSubject: " + subject +
         "\nDate: Thu, 31 Dec 2026 12:00:00 +0100\nMessage-ID: <a@example.org>\n" + more;
}

// The body lines of a message text: what follows the last kludge line.
string body_of(const string& text) {
  // Kludges are found by a 0x01 that follows a carriage return, and the body starts after the
  // return that ends the last one. In "Path: x\r\x01CHRS: LATIN-1 2\rHi\r" the match is at 7, the
  // closing return at 24, and the result is "Hi\r". Without such a kludge, or without a return
  // after it, the whole text is returned, as npos + 1 wraps to 0.
  size_t kludge = text.rfind("\r\x01");
  size_t end = kludge == string::npos ? 0 : text.find('\r', kludge + 2) + 1;
  return text.substr(end);
}

TEST(CharsetArticles, EachShapeReadableInTheFidoCharset) {
  // The expected strings are bytes in the charset of the case, not in that of the article, with a
  // carriage return at the end of each body line.
  struct Case {
    const char* name;
    const char* charset;
    string article;
    const char* from;
    const char* to;
    const char* subject;
    const char* body;   // the message text after its kludges
    const char* reply;  // the REPLYADDR kludge's address
  };
  const string qp = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                    "Content-Transfer-Encoding: quoted-printable\n";
  // Literals such as "\xC3\x9F" "e" are split because a hex escape takes in every hex digit that
  // follows; unsplit, the letter e would become part of the escape. In the first case the "=" at
  // the line end is a soft break, so "fah=\nrt" is expected as "fahrt", while "_" in a Q word
  // stands for a space.
  const Case cases[] = {
      {"quoted-printable, Q words", "UTF-8",
       header("=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>",
              "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_M=C3=BCnchen?=", qp) +
           "\nGr=C3=BC=C3=9Fe, fah=\nrt vorsichtig.\n=C3=84rger.\n",
       "J\xC3\xBCrgen M\xC3\xBCller", "All", "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen",
       "Gr\xC3\xBC\xC3\x9F" "e, fahrt vorsichtig.\r\xC3\x84rger.\r", "jm@example.de"},
      {"base64, B words, to CP866", "CP866",
       header("=?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>", "=?UTF-8?B?0J/RgNC40LLQtdGC?=",
              "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n") +
           "\n0J/RgNC40LLQtdGCIQrQktGC0L7RgNCw0Y8uCg==\n",
       "\x88\xA2\xA0\xAD", "All", "\x8F\xE0\xA8\xA2\xA5\xE2", "\x8F\xE0\xA8\xA2\xA5\xE2!\r\x82\xE2\xAE\xE0\xA0\xEF.\r", "ivan@example.ru"},
      {"KOI8-R sent 8bit, X-Comment-To", "CP866",
       header("Petr <petr@example.ru>", "=?KOI8-R?B?8NLP18XSy8E=?=",
              "X-Comment-To: =?KOI8-R?B?98HT0Q==?=\nContent-Type: text/plain; charset=\"koi8-r\"\n"
              "Content-Transfer-Encoding: 8bit\n") +
           "\n\xF0\xD2\xC9\xD7\xC5\xD4!\n",
       "Petr", "\x82\xA0\xE1\xEF", "\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0", "\x8F\xE0\xA8\xA2\xA5\xE2!\r", "petr@example.ru"},
      {"format=flowed latin-1 with a quote", "UTF-8",
       header("=?ISO-8859-1?Q?Ren=E9e?= <rl@example.fr>", "Flowed",
              "Content-Type: text/plain; charset=ISO-8859-1; format=flowed\n") +
           "\nVoil\xE0 un \nparagraphe.\n\n> Cit\xE9 \n> ici.\n",
       "Ren\xC3\xA9" "e", "All", "Flowed",
       "Voil\xC3\xA0 un paragraphe.\r\r> Cit\xC3\xA9 ici.\r", "rl@example.fr"},
      {"multipart/alternative, folded Content-Type and Subject", "UTF-8",
       header("Jane Roe <jroe@example.org>", "=?UTF-8?Q?Alter?=\n =?UTF-8?Q?native_=E2=80=93?=",
              "Content-Type: multipart/alternative;\n\tboundary=\"b\"\n") +
           "\nThis is a multi-part message in MIME format.\n--b\n"
           "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
           "Plain =E2=80=93 part.\n--b\nContent-Type: text/html\n\n<p>HTML</p>\n--b--\n",
       "Jane Roe", "All", "Alternative \xE2\x80\x93", "Plain \xE2\x80\x93 part.\r", "jroe@example.org"},
      {"multipart/mixed with an attachment, nested alternative", "CP866",
       header("user@example.com (Plain User)", "Mixed",
              "Content-Type: multipart/mixed; boundary=\"out\"\n") +
           "\n--out\nContent-Type: multipart/alternative; boundary=\"in\"\n\n--in\n"
           "Content-Type: text/plain\n\nSee the picture.\n--in\nContent-Type: text/html\n\n<b>x</b>\n"
           "--in--\n--out\nContent-Type: application/octet-stream; name=\"picture.bin\"\n"
           "Content-Transfer-Encoding: base64\n\nAAECAwQFBgcICQoLDA0ODw==\n--out\n"
           "Content-Type: text/plain; charset=utf-8\n\n\xD0\x94\xD0\xB0.\n--out--\n",
       "Plain User", "All", "Mixed",
       "See the picture.\r[attachment picture.bin, application/octet-stream, 16 bytes, not "
       "carried]\r\x84\xA0.\r", "user@example.com"},
      {"windows-1252 bytes labelled iso-8859-1, to LATIN-1", "LATIN-1",
       header("Office User <ou@example.com>", "Smart",
              "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n") +
           "\n\x93Quoted\x94 \x96 caf\xE9.\n",
       "Office User", "All", "Smart", "\"Quoted\" - caf\xE9.\r", "ou@example.com"},
      {"unlabelled 8-bit: UTF-8 if valid, else windows-1252", "UTF-8",
       header("A <a@example.org>", "Gr\xFC\xDF" "e") + "\nvalid \xC3\xBC\nlatin \xFC\n",
       "A", "All", "Gr\xC3\xBC\xC3\x9F" "e", "valid \xC3\xBC\rlatin \xC3\xBC\r", "a@example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetRun run(string("CHARSET ") + c.charset);
    run.run({c.article});
    ASSERT_EQ(run.stored.size(), 1u);
    ASSERT_EQ(run.sent.size(), 1u);
    // The same article is checked in the base and in the packet, since both must carry the
    // converted names, subject and text.
    const SquishMessage& s = run.stored[0];
    const PackedMessage& p = run.sent[0];
    EXPECT_EQ(s.from, c.from);
    EXPECT_EQ(s.to, c.to);
    EXPECT_EQ(s.subject, c.subject);
    // The stored text must end with the body exactly. In the packet the body is only searched for,
    // so other lines may stand around it.
    EXPECT_EQ(body_of(s.text), c.body);
    EXPECT_EQ(p.from, c.from);
    EXPECT_EQ(p.to, c.to);
    EXPECT_EQ(p.subject, c.subject);
    EXPECT_NE(p.text.find(c.body), string::npos);
    // The FidoNet charset named once, the MIME headers kept as kludges.
    const string chrs = string("\r\x01" "CHRS: ") + glomby::fido_charset(c.charset)->chrs + "\r";
    // The pattern includes the return before the 0x01 and the one that ends the line, so a kludge
    // in the middle of a line or with anything after its value does not match. The charsets in the
    // table must be ones that fido_charset knows, because its result is dereferenced unchecked.
    EXPECT_NE(s.text.find(chrs), string::npos);
    EXPECT_NE(p.text.find(chrs), string::npos);
    const string reply = string("\r\x01REPLYADDR ") + c.reply + "\r";
    EXPECT_NE(s.text.find(reply), string::npos);
    EXPECT_NE(p.text.find(reply), string::npos);
  }
}

TEST(CharsetArticles, AnArticleWithoutMimeGainsOnlyTheKludges) {
  const string plain = header("Jane Roe <jroe@example.org>", "No MIME at all") +
                       "Lines: 2\n\nAn old-style article.\n> quoted\n";
  // The same article goes through three separate systems: without CHARSET as the baseline, with a
  // known charset, and with one the gateway does not know.
  CharsetRun before("");
  before.run({plain});
  CharsetRun after("CHARSET LATIN-1");
  after.run({plain});
  CharsetRun unknown("CHARSET EBCDIC");
  unknown.run({plain});
  ASSERT_EQ(before.stored.size(), 1u);
  ASSERT_EQ(after.stored.size(), 1u);
  ASSERT_EQ(unknown.stored.size(), 1u);

  string expected = before.stored[0].text;
  // The literal is split after "\x01" because the C of CHRS is itself a hex digit and would be
  // taken into the escape.
  const string kludges = "\x01" "CHRS: LATIN-1 2\r\x01REPLYADDR jroe@example.org\r";
  // The expected text is built from the baseline, so any difference other than the two kludges
  // directly before the body makes the test fail.
  expected.insert(expected.find("An old-style"), kludges);
  EXPECT_EQ(after.stored[0].text, expected);
  // Without CHARSET the From line is carried whole; with it only the name stays, and the address
  // moves to the REPLYADDR kludge.
  EXPECT_EQ(before.stored[0].from, "Jane Roe <jroe@example.org>");
  EXPECT_EQ(after.stored[0].from, "Jane Roe");
  EXPECT_EQ(after.stored[0].subject, before.stored[0].subject);

  // A charset the gateway cannot write is named in the log, and the text
  // goes as it would without the keyword.
  EXPECT_EQ(unknown.stored[0].text, before.stored[0].text);
  EXPECT_EQ(unknown.sent[0].text, before.sent[0].text);
  bool logged = false;
  for (const string& line : unknown.system.log())
    logged |= line.find("Unknown charset \"EBCDIC\"") != string::npos;
  EXPECT_TRUE(logged);
}

// Every text line of a message, split at its carriage returns.
std::vector<string> lines_of(const string& text) {
  // A final return does not add an empty line, but empty lines within the text are kept:
  // "a\r\rb\r" gives "a", "" and "b". Text after the last return counts as a line too.
  std::vector<string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\r', at);
    if (end == string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

size_t count_of(const string& text, const string& what) {
  size_t n = 0;
  // Moves on by one byte after a match, so overlapping matches would count. The two-byte
  // characters searched for here cannot overlap, as their second byte never equals the first.
  for (size_t at = text.find(what); at != string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool utf8(const string& s) { return glomby::is_valid_utf8(s.data(), s.size()); }

TEST(CharsetArticles, NoCutSplitsAUtf8Character) {
  // All test characters take two bytes in UTF-8, so an odd number of single-byte letters before
  // them decides whether a given limit falls between two characters or inside one.
  string zhe, ya, long_name;
  for (int i = 0; i < 50; ++i) zhe += "\xD0\x96";
  for (int i = 0; i < 70; ++i) long_name += "\xD0\x96";
  string long_line = "a";
  for (int i = 0; i < 600; ++i) long_line += "\xD0\xAF";  // 1201 bytes: cut inside a character
  string latin = "";
  // Here the bytes are latin-1 and the article names no charset. Each byte doubles on conversion,
  // so a line that is 700 bytes in the article outgrows the 1024-byte line limit only afterwards.
  for (int i = 0; i < 700; ++i) latin += "\xE9";  // 1400 bytes once converted
  string filler;
  // Sixty lines with one countable character each, which help to push the first two articles over
  // the BREAKLEN of 1000 set below.
  for (int i = 0; i < 60; ++i) filler += "filler line " + std::to_string(i) + " \xD0\xAF\n";

  // Names and subject of an odd byte count, so that 35, 58, 71, 72 and 127
  // all fall inside a character.
  const string utf8_article =
      header("bb" + long_name + " <n@example.org>", "a" + zhe,
             "X-Comment-To: cc" + long_name + "\nContent-Type: text/plain; charset=utf-8\n") +
      "\n" + long_line + "\n" + filler;
  // An address longer than a line (folded): its REPLYADDR kludge is cut to
  // the line size.
  const string latin_article =
      header("x <" + string(1000, 'x') + "\n " + string(100, 'x') + "@example.org>", "latin") + "\n" + latin + "\n" + filler;
  // "0K/Qr9Cv" decodes to six bytes, three times the character D0 AF. It stands seven times in the
  // literal, so each round adds 21 characters and the decoded body is a single line of 30 * 21 * 2
  // = 1260 bytes.
  string b64_line;
  for (int i = 0; i < 30; ++i) b64_line += "0K/Qr9Cv0K/Qr9Cv0K/Qr9Cv0K/Qr9Cv0K/Qr9Cv0K/Qr9Cv0K/Qr9Cv";
  const string base64_article =
      header("y <y@example.org>", "base64",
             "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n") +
      "\n" + b64_line + "\n";

  CharsetRun run("CHARSET UTF-8", "BREAKLEN 1000\n");
  run.run({utf8_article, latin_article, base64_article});
  ASSERT_GT(run.stored.size(), 3u);  // the first two are broken into parts

  // Field limits are checked in bytes, not characters. A cut inside a character would leave a lone
  // lead byte at the end, which makes the field or line invalid UTF-8.
  for (const PackedMessage& p : run.sent) {
    for (const string& field : {p.from, p.to, p.subject}) EXPECT_TRUE(utf8(field)) << field;
    EXPECT_LE(p.from.size(), 35u);
    EXPECT_LE(p.to.size(), 35u);
    EXPECT_LE(p.subject.size(), 71u);
    for (const string& line : lines_of(p.text)) EXPECT_TRUE(utf8(line)) << line;
  }
  size_t ya_seen = 0, e_seen = 0;
  for (size_t i = 0; i < run.stored.size(); ++i) {
    SCOPED_TRACE(i);
    const SquishMessage& s = run.stored[i];
    for (const string& field : {s.from, s.to, s.subject}) EXPECT_TRUE(utf8(field)) << field;
    for (const string& line : lines_of(s.text)) {
      EXPECT_TRUE(utf8(line)) << line;
      EXPECT_LE(line.size(), 1024u + 1);  // a kludge line carries its 0x01
    }
    // Counted in the bodies only, so that header lines and kludges repeated in each part do not
    // add to the sum.
    ya_seen += count_of(body_of(s.text), "\xD0\xAF");
    e_seen += count_of(body_of(s.text), "\xC3\xA9");
  }
  // Nothing lost at a cut: every character of the bodies arrives once.
  EXPECT_EQ(ya_seen, 600u + 60 + 60 + 30 * 21);
  EXPECT_EQ(e_seen, 700u);

  const SquishMessage& first = run.stored[0];
  // One byte for "a" and 70 for 35 characters make 71; the next character would need 73.
  EXPECT_EQ(first.subject, "a" + zhe.substr(0, 70));     // 72 bytes would split one
  // Two bytes and 16 characters make 34; one more character would make 36 and exceed the limit of
  // 35.
  EXPECT_EQ(first.from, "bb" + long_name.substr(0, 32));  // 35 likewise
  EXPECT_EQ(first.to, "cc" + long_name.substr(0, 32));
  // The later part's subject keeps less, to leave room for the mark: 1 + 56 is 57 bytes, a further
  // character would pass 58, and "[cont]" brings the total to 63.
  EXPECT_EQ(run.stored[1].subject, "a" + zhe.substr(0, 56) + "[cont]");
  EXPECT_EQ(run.sent[0].subject, "a" + zhe.substr(0, 70));
}

TEST(CharsetArticles, BadInputPassesAsItCameAndTheRunGoesOn) {
  // The exclamation marks are outside the base64 alphabet, so the body cannot be decoded cleanly
  // and is expected back exactly as it came, including the part before them.
  const string raw_base64 = "VGhpcyBpcyBub3QgcXVpdGUg!!!YmFzZTY0";
  const std::vector<string> articles = {
      header("Broken <b@example.net>", "=?UTF-8?Q?unterminated_=C3",
             "Content-Type: text/plain; charset=x-unknown-42\nContent-Transfer-Encoding: base64\n") +
          "\n" + raw_base64 + "\n",
      header("=?x-unknown?Q?Nobody?= <n@example.net>", "damaged",
             "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n") +
          "\n" + raw_base64 + "\n",
      header("c <c@example.net>", "no closing boundary",
             "Content-Type: multipart/mixed; boundary=\"b\"\n") +
          "\n--b\nContent-Type: text/plain\n\ncut short\n",
      header("d <d@example.net>", "unknown 8bit", "Content-Type: text/plain; charset=x-mystery\n") +
          "\ncaf\xE9\n",
      header("e <e@example.net>", "after") + "\nStill delivered.\n",
  };
  // All five articles share one bag and one run, so a fault in one would show in the count or in
  // the articles after it. The results are expected in the order of the bag.
  CharsetRun run("CHARSET CP866");
  run.run(articles);
  ASSERT_EQ(run.stored.size(), 5u);
  EXPECT_EQ(run.stored[0].subject, "=?UTF-8?Q?unterminated_=C3");
  EXPECT_EQ(body_of(run.stored[0].text), raw_base64 + "\r");
  // An encoded word in an unknown charset stays undecoded, but the address is still split from the
  // name.
  EXPECT_EQ(run.stored[1].from, "=?x-unknown?Q?Nobody?=");
  EXPECT_EQ(body_of(run.stored[1].text), raw_base64 + "\r");
  // The end of the article closes the last part when its closing boundary is absent, so the text
  // still arrives.
  EXPECT_EQ(body_of(run.stored[2].text), "cut short\r");
  // The byte E9 goes through unchanged: with a charset the gateway does not know, there is nothing
  // to convert it from, even though the output is CP866.
  EXPECT_EQ(body_of(run.stored[3].text), "caf\xE9\r");
  // The last article is well formed and shows that the four before it did not stop the run.
  EXPECT_EQ(body_of(run.stored[4].text), "Still delivered.\r");
  EXPECT_EQ(run.sent[4].subject, "after");
}

}  // namespace

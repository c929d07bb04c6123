// Charset labels, the FidoNet charsets, UTF-8 cuts and the conversion of
// text to the FidoNet side's charset.
#include <gtest/gtest.h>

#include <string>

#include "gateway/news/charset_converter.h"
#include "gateway/news/charset_labels.h"
#include "gateway/news/fido_charset.h"
#include "gateway/news/utf8_text.h"

namespace {

using glomby::CharsetConverter;
using glomby::fido_charset;

TEST(Charset, LabelsAreReadAsBrowsersReadThem) {
  struct Case {
    const char* label;
    const char* encoding;  // nullptr: none
  };
  // Case and the blanks around a label do not matter, but a blank inside it does. The label is
  // compared whole, so one that merely starts with iso-8859-1 gives none. ISO-8859-1 and us-ascii
  // both give windows-1252, which also has characters at 0x80 to 0x9F.
  const Case cases[] = {
      {"ISO-8859-1", "CP1252"},  {" Latin1\t", "CP1252"},      {"us-ascii", "CP1252"},
      {"utf8", "UTF-8"},         {"UTF-8", "UTF-8"},           {"koi8-r", "KOI8-R"},
      {"cp866", "IBM866"},       {"shift_jis", "CP932"},       {"iso-8859-15", "ISO-8859-15"},
      {"x-unknown-42", nullptr}, {"replacement", nullptr},     {"", nullptr},
      {"utf-8 x", nullptr},      {"iso-8859-1-and-then-some-more-text", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const char* got = glomby::encoding_for_label(c.label);
    if (c.encoding)
      EXPECT_STREQ(got, c.encoding);
    else
      EXPECT_EQ(got, nullptr);
  }
}

TEST(Charset, FidoCharsetsCarryTheirChrsIdentifier) {
  struct Case {
    const char* name;
    const char* chrs;  // nullptr: unknown
  };
  // Several names can lead to one charset: both spellings of Latin-1 give "LATIN-1 2", and IBMPC
  // gives the identifier of CP437.
  const Case cases[] = {{"UTF-8", "UTF-8 4"}, {"cp866", "CP866 2"},     {"LATIN-1", "LATIN-1 2"},
                        {"latin1", "LATIN-1 2"}, {"IBMPC", "CP437 2"}, {"EBCDIC", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glomby::FidoCharset* charset = fido_charset(c.name);
    if (c.chrs) {
      // This has to be an ASSERT, since the next line reads through the pointer.
      ASSERT_NE(charset, nullptr);
      EXPECT_STREQ(charset->chrs, c.chrs);
    } else {
      EXPECT_EQ(charset, nullptr);
    }
  }
  EXPECT_TRUE(fido_charset("utf-8")->multibyte);
  EXPECT_FALSE(fido_charset("CP866")->multibyte);
}

TEST(Charset, Utf8CutsNeverSplitACharacter) {
  // "aü€𝄞": 1 + 2 + 3 + 4 bytes.
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E";
  struct Case {
    size_t most;
    size_t cut;
  };
  // The characters start at bytes 0, 1, 3 and 6. A limit of 5 falls inside the euro sign, so the
  // cut goes back to 3. A limit past the end, such as 20, gives the length of the text, 10.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3},
                        {6, 6}, {7, 6}, {9, 6}, {10, 10}, {20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most);
    EXPECT_EQ(glomby::utf8_cut(text.data(), text.size(), c.most), c.cut);
  }
  // Malformed bytes are cut like single characters.
  const std::string bad = "ab\xBC\xBC\xBC\xBCz";
  // Continuation bytes without a lead byte are not stepped back over, so the cut stays at 4 and
  // does not fall to 2.
  EXPECT_EQ(glomby::utf8_cut(bad.data(), bad.size(), 4), 4u);

  // The result counts the bytes at the end that begin a character but do not complete it. After 5
  // bytes the text ends in E2 82, two of the three bytes of the euro sign, hence 2. A stray
  // continuation byte begins nothing and counts 0.
  EXPECT_EQ(glomby::utf8_unfinished_tail(text.data(), 2), 1u);
  EXPECT_EQ(glomby::utf8_unfinished_tail(text.data(), 3), 0u);
  EXPECT_EQ(glomby::utf8_unfinished_tail(text.data(), 5), 2u);
  EXPECT_EQ(glomby::utf8_unfinished_tail(text.data(), 9), 3u);
  EXPECT_EQ(glomby::utf8_unfinished_tail("a\xBC", 2), 0u);

  EXPECT_TRUE(glomby::is_valid_utf8(text.data(), text.size()));
  EXPECT_TRUE(glomby::is_valid_utf8("plain ascii text, long enough", 29));
  EXPECT_FALSE(glomby::is_valid_utf8("Gr\xFC\xDF", 4));
  EXPECT_FALSE(glomby::is_valid_utf8("\xC0\xAF", 2));          // overlong
  EXPECT_FALSE(glomby::is_valid_utf8("\xED\xA0\x80", 3));      // surrogate
  // Without its last byte the final four-byte character is incomplete, and that alone makes the
  // text invalid.
  EXPECT_FALSE(glomby::is_valid_utf8(text.data(), text.size() - 1));
}

TEST(Charset, ConversionToTheFidoSide) {
  struct Case {
    const char* target;
    const char* source;  // iconv name, nullptr: unlabelled
    const char* in;
    const char* out;
  };
  // What the target lacks is replaced by a similar spelling where there is one, such as EUR for
  // the euro sign or ss for ß, and otherwise by a question mark. That is one mark per character,
  // not per byte: the three bytes E6 97 A5 give a single one.
  const Case cases[] = {
      // windows-1252 quotes and dash, as "iso-8859-1" articles carry them
      {"UTF-8", "CP1252", "\x93Q\x94 \x96", "\xE2\x80\x9CQ\xE2\x80\x9D \xE2\x80\x93"},
      {"LATIN-1", "CP1252", "\x93Q\x94 \x96 \xE9", "\"Q\" - \xE9"},
      {"UTF-8", "CP1252", "a\x81z", "a?z"},  // undefined in windows-1252
      // Unlabelled: UTF-8 when valid, else windows-1252.
      {"UTF-8", nullptr, "Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
      {"UTF-8", nullptr, "Gr\xFC\xDF", "Gr\xC3\xBC\xC3\x9F"},
      {"CP866", nullptr, "Gr\xFC\xDF", "Gr?ss"},  // no ü in CP866
      {"CP866", "UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\x8F\xE0\xA8\xA2\xA5\xE2"},
      {"CP866", "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\x8F\xE0\xA8\xA2\xA5\xE2"},
      {"UTF-8", "KOI8-R", "\xF0\xD2", "\xD0\x9F\xD1\x80"},
      {"CP866", "UTF-8", "\xE6\x97\xA5 x", "? x"},  // no such character, no transliteration
      {"CP866", "UTF-8", "\xE2\x82\xAC", "EUR"},
      {"LATIN-1", "UTF-8", "bad \xFF byte", "bad ? byte"},
      {"UTF-8", "UTF-8", "bad \xFF byte", "bad ? byte"},
      {"CP437", "ISO-8859-15", "\xA4", "EUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + (c.source ? c.source : "unlabelled") + " " + c.in);
    CharsetConverter converter(*fido_charset(c.target));
    // The bracket is there to show that convert appends to the string and leaves what it already
    // holds.
    std::string out = "[";
    ASSERT_TRUE(converter.convert(c.source, c.in, strlen(c.in), &out));
    EXPECT_EQ(out, std::string("[") + c.out);
  }
}

TEST(Charset, ASourceIconvCannotReadIsRefused) {
  CharsetConverter converter(*fido_charset("CP866"));
  std::string out = "kept";
  // A refused source leaves the output as it was, with nothing half written, so the caller can
  // still use the string.
  EXPECT_FALSE(converter.convert("NO-SUCH-CHARSET-42", "abc", 3, &out));
  EXPECT_EQ(out, "kept");
  // The same converter still works for the next text.
  EXPECT_TRUE(converter.convert("UTF-8", "ok", 2, &out));
  EXPECT_EQ(out, "keptok");
}

}  // namespace

// Decoding the text of MIME articles: encoded words, format=flowed, the
// parts of multipart articles and their transfer encodings.
#include <gtest/gtest.h>

#include <string>

#include "gateway/news/charset_converter.h"
#include "gateway/news/fido_charset.h"
#include "gateway/news/mailbox.h"
#include "gateway/news/flowed_text.h"
#include "gateway/news/mime_body.h"
#include "gateway/news/mime_library.h"

namespace {

// The result is UTF-8 whatever charset a word names, and text outside the words is kept. A value
// with nothing to decode is reported by false, and the output string must then not be written at
// all.
TEST(MimeText, EncodedWordsInHeaderValues) {
  struct Case {
    const char* value;
    const char* decoded;  // nullptr: left as it is
  };
  // Some literals are split after an escape such as \x9F because a following "e" would be read as
  // one more hex digit. The "*de" in "utf-8*de" is a language tag, which must not hinder the
  // lookup of the charset.
  const Case cases[] = {
      {"=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_M=C3=BCnchen?=", "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen"},
      {"=?UTF-8?B?0J/RgNC40LLQtdGC?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      // Adjacent words are joined: the blank between them goes.
      {"=?UTF-8?Q?Erster_Teil_?= =?UTF-8?Q?zweiter?=", "Erster Teil zweiter"},
      {"Re: =?KOI8-R?B?8NLP18XSy8E=?= x", "Re: \xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0 x"},
      {"=?ISO-8859-1?Q?Ren=E9e?= <rl@example.fr>", "Ren\xC3\xA9" "e <rl@example.fr>"},
      // Labels as browsers read them: windows-1252 quotes in "iso-8859-1".
      {"=?iso-8859-1?q?=93x=94?= =?utf-8*de?Q?=C3=BC?=", "\xE2\x80\x9Cx\xE2\x80\x9D\xC3\xBC"},
      {"=?UTF-8?Q?unterminated_=C3", nullptr},
      {"=?utf-8?Q?unterminated_=C3", nullptr},
      {"=?x-unknown-42?Q?abc?=", nullptr},
      {"no words at all", nullptr},
      {"a =? b ?= c", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A value that no case expects, so that a write to the output shows even where the function
    // returns false.
    std::string out = "untouched";
    bool changed = glomby::decode_header_words(c.value, &out);
    if (c.decoded) {
      EXPECT_TRUE(changed);
      EXPECT_EQ(out, c.decoded);
    } else {
      EXPECT_FALSE(changed);
      EXPECT_EQ(out, "untouched");
    }
  }
}

// A blank at the end of a line is a soft break, which joins the next line to it. With delsp that
// blank is removed too: "one " and "two" give "onetwo" instead of "one two".
TEST(MimeText, FlowedLinesAreJoined) {
  struct Case {
    const char* in;
    bool delsp;
    const char* out;
  };
  // The signature line "-- " ends in a blank but is neither joined to the line before it nor to
  // the one after. One leading blank, as in " From", is stuffing and goes. When quoted lines are
  // joined, the second line's quote mark goes: "> quoted " and "> more" become "> quoted more". A
  // soft last line keeps its blank and gains a line feed.
  const Case cases[] = {
      {"one \ntwo \nthree\nnext\n", false, "one two three\nnext\n"},
      {"one \ntwo\n", true, "onetwo\n"},
      {"> quoted \n> more\n>> deeper\n", false, "> quoted more\n>> deeper\n"},
      // A change of depth ends the paragraph even after a soft break.
      {"> a \nb\n", false, "> a \nb\n"},
      {" From stuffed\n", false, "From stuffed\n"},
      {"text \n-- \nsig\n", false, "text -- \nsig\n"},
      {"-- \nsig\n", false, "-- \nsig\n"},
      {"last soft ", false, "last soft \n"},
      {"\n\npara \nend\n", false, "\n\npara end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    glomby::join_flowed(c.in, strlen(c.in), c.delsp, &out);
    EXPECT_EQ(out, c.out);
  }
}

// Each case runs the whole path: the transfer encoding is undone, the text converted to the target
// charset, flowed lines joined, and the parts of a multipart put together in their order.
TEST(MimeText, BodiesOfEachShape) {
  struct Case {
    const char* name;
    const char* target;
    const char* header;
    const char* body;
    // nullptr means that decode() must return false, while "" is a success with nothing to show,
    // as in the case of only blank text.
    const char* text;
  };
  // Attachment sizes count decoded bytes without the line feed before the boundary: "AAECAwQFBgc="
  // is 12 characters but 8 bytes, and "12345" is 5. An alternative uses its text/plain part even
  // if HTML comes first; with HTML alone, that part is named as an attachment. Text without a
  // charset label is tried as UTF-8, so \xC3\xA9 becomes \xE9 in LATIN-1. Damaged base64 is left
  // encoded as a whole, with no partial result.
  const Case cases[] = {
      {"quoted-printable", "UTF-8",
       "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n",
       "Gr=C3=BC=C3=9Fe, fah=\nrt.\n", "Gr\xC3\xBC\xC3\x9F" "e, fahrt.\n"},
      {"base64 to CP866", "CP866",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n",
       "0J/RgNC40LLQtdGCIQo=\n", "\x8F\xE0\xA8\xA2\xA5\xE2!\n"},
      {"flowed latin-1", "UTF-8",
       "Content-Type: text/plain; charset=ISO-8859-1; format=flowed\n",
       "Voil\xE0 un \nparagraphe.\n\n> Cit\xE9 \n> ici.\n",
       "Voil\xC3\xA0 un paragraphe.\n\n> Cit\xC3\xA9 ici.\n"},
      {"alternative takes text/plain", "UTF-8",
       "Content-Type: multipart/alternative; boundary=\"b\"\n",
       "preamble\n--b\nContent-Type: text/html\n\n<p>html</p>\n--b\n"
       "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
       "plain =E2=80=93 text\n--b--\nepilogue\n",
       "plain \xE2\x80\x93 text\n"},
      {"mixed names its attachment", "LATIN-1",
       "Content-Type: multipart/mixed; boundary=\"b\"\n",
       "--b\nContent-Type: text/plain; charset=us-ascii\n\nSee the picture.\n--b\n"
       "Content-Type: application/octet-stream; name=\"picture.bin\"\n"
       "Content-Transfer-Encoding: base64\n"
       "Content-Disposition: attachment; filename=\"picture.bin\"\n\nAAECAwQFBgc=\n"
       "--b\nContent-Type: text/plain\n\nSecond text \xC3\xA9.\n--b--\n",
       "See the picture.\n[attachment picture.bin, application/octet-stream, 8 bytes, not carried]\n"
       "Second text \xE9.\n"},
      {"nested", "UTF-8", "Content-Type: multipart/mixed; boundary=\"out\"\n",
       "--out\nContent-Type: multipart/alternative; boundary=\"in\"\n\n"
       "--in\nContent-Type: text/plain\n\ninner plain\n--in\nContent-Type: text/html\n\n<b>x</b>\n"
       "--in--\n--out\nContent-Type: image/png\n\n12345\n--out--\n",
       "inner plain\n[attachment unnamed, image/png, 5 bytes, not carried]\n"},
      {"html-only alternative", "UTF-8",
       "Content-Type: multipart/alternative; boundary=\"b\"\n",
       "--b\nContent-Type: text/html\n\n<p>x</p>\n--b--\n",
       "[attachment unnamed, text/html, 8 bytes, not carried]\n"},
      {"unknown charset and damaged base64 stay as they are", "UTF-8",
       "Content-Type: text/plain; charset=x-unknown-42\nContent-Transfer-Encoding: base64\n",
       "VGhpcyBpcyBub3QgcXVpdGUg!!!YmFzZTY0\n", "VGhpcyBpcyBub3QgcXVpdGUg!!!YmFzZTY0\n"},
      {"damaged base64 in a known charset", "UTF-8",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n",
       "VGhp!!cyBpcw==\n", "VGhp!!cyBpcw==\n"},
      {"unknown charset in 8bit", "UTF-8", "Content-Type: text/plain; charset=x-mystery\n",
       "caf\xE9\n", "caf\xE9\n"},
      {"multipart without a boundary", "UTF-8", "Content-Type: multipart/mixed\n",
       "--b\nContent-Type: text/plain\n\ntext\n--b--\n", nullptr},
      {"only blank text", "UTF-8", "Content-Type: multipart/mixed; boundary=b\n",
       "--b\nContent-Type: text/plain\n\n\n--b--\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target has to be a name that fido_charset knows, since its result is dereferenced at
    // once.
    glomby::CharsetConverter converter(*glomby::fido_charset(c.target));
    glomby::MimeBodyDecoder decoder(converter);
    std::string out;
    bool decoded = decoder.decode(c.header, c.body, &out);
    if (!c.text) {  // nothing readable: the body is to go as it is
      EXPECT_FALSE(decoded);
      continue;
    }
    // Stops the test here, as the output means nothing after a failed decode.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(out, c.text);
  }
}


// The name comes from the text before the angle brackets or from the parentheses, and the address
// stands in where neither gives one.
TEST(MimeText, MailboxNameAndAddress) {
  struct Case {
    const char* value;
    const char* name;
    const char* address;
  };
  // Quotes around a name are removed, and the comma inside them does not split it. Nested
  // parentheses belong to the name. Without brackets, parentheses or an address, as in "Just A
  // Name", the whole value is the name and the address stays empty; brackets in the wrong order
  // count as plain text.
  const Case cases[] = {
      {" Jane Roe <jroe@example.org>", "Jane Roe", "jroe@example.org"},
      {"\"Roe, Jane\" <jroe@example.org>", "Roe, Jane", "jroe@example.org"},
      {"user@example.com (Plain User)", "Plain User", "user@example.com"},
      {"news (News (the) Admin)", "News (the) Admin", "news"},
      {"<bare@example.org>", "bare@example.org", "bare@example.org"},
      {"bare@example.org", "bare@example.org", "bare@example.org"},
      {"x ()", "x", "x"},
      {"Just A Name", "Just A Name", ""},
      {"a > b < c", "a > b < c", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    glomby::Mailbox m = glomby::split_mailbox(c.value);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.address, c.address);
  }
}

}  // namespace

// What the gateway needs of GMime: the MIME tree of an article, the
// transfer decodings and RFC 2047 encoded words. No other file sees the
// library's types.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace glomby {

// One entity of an article's MIME tree. The tree is kept in pre-order:
// the entities below a multipart follow it, up to `end`.
struct MimeEntity {
  bool multipart = false;
  std::string type;      // "text/plain", "multipart/mixed": lower case
  std::string charset;   // the parameter as written; empty when absent
  bool flowed = false;   // format=flowed
  bool delsp = false;    // delsp=yes
  std::string name;      // file name (Content-Disposition, else Content-Type)
  std::string encoding;  // Content-Transfer-Encoding, lower case; may be empty
  std::string content;   // a leaf's content, still transfer-encoded
  size_t end = 0;        // index after the last entity below this one
};

// Parses `text` (header lines, an empty line, the body; lines ended by
// "\n") into `tree`. False when GMime makes nothing of it.
bool parse_mime(const char* text, size_t length, std::vector<MimeEntity>* tree);

// Reads the value of a Content-Type line into the type fields of `e`
// (type, charset, flowed, delsp). A value GMime cannot read gives
// "text/plain" without parameters, as MIME defaults it.
void parse_content_type(const char* value, MimeEntity* e);

// Undoes the transfer encoding `encoding` ("base64", "quoted-printable",
// "x-uuencode"; others are identity) into `out`. False for base64 that
// holds characters outside its alphabet: damaged, to be left as it is.
bool decode_transfer(const std::string& encoding, const std::string& content, std::string* out);

// Decodes the encoded words of a header value into UTF-8 in `out` (8-bit
// text between them read as UTF-8 when valid, else windows-1252). False,
// with `out` untouched, when the value holds no encoded word or one whose
// charset no label names: such a value is left as it is.
bool decode_header_words(const char* value, std::string* out);

}  // namespace glomby

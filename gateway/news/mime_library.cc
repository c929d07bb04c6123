// GMime is set up on first use and kept for the process: its charset
// tables are global. Parsing copies the article into a memory stream; the
// objects it builds are released before each call returns.
#include "gateway/news/mime_library.h"

#include <gmime/gmime.h>

#include <cstring>

#include "gateway/news/charset_labels.h"

namespace glomby {

namespace {

// Turns MIME text into plain strings and MimeEntity records, with GMime doing the parsing.
// parse_mime has it build an object tree, which add_entity flattens into a vector, parents before
// children. Part contents keep their transfer encoding there until decode_transfer undoes it.
// parse_content_type and decode_header_words handle single header values instead. options() runs
// g_mime_init on its first call and returns the same parser options from then on, so the parsing
// functions go through it.
GMimeParserOptions* options() {
  static GMimeParserOptions* made = [] {
    g_mime_init();
    GMimeParserOptions* o = g_mime_parser_options_new();
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    return o;
  }();
  return made;
}

std::string lower(const char* text) {
  // nullptr counts as empty, so a missing "format" or "delsp" parameter simply compares unequal in
  // describe_type.
  std::string s = text ? text : "";
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string stream_text(GMimeStream* stream) {
  std::string text;
  // The stream may stand anywhere, so it is rewound first. A read error ends the loop like the end
  // of data, keeping what was read.
  g_mime_stream_reset(stream);
  char chunk[8192];
  for (;;) {
    ssize_t n = g_mime_stream_read(stream, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

void describe_type(GMimeContentType* type, MimeEntity* e) {
  if (!type) {
    // A part without a Content-Type is plain text by the MIME default.
    e->type = "text/plain";
    return;
  }
  e->type = lower(g_mime_content_type_get_media_type(type)) + "/" +
            lower(g_mime_content_type_get_media_subtype(type));
  const char* charset = g_mime_content_type_get_parameter(type, "charset");
  e->charset = charset ? charset : "";
  e->flowed = lower(g_mime_content_type_get_parameter(type, "format")) == "flowed";
  e->delsp = lower(g_mime_content_type_get_parameter(type, "delsp")) == "yes";
}

void add_entity(GMimeObject* object, std::vector<MimeEntity>* tree) {
  // The entity is reached by index because the recursion below grows the vector and may move its
  // elements. `end` is set last, one past the final descendant: a multipart at 0 holding a
  // two-part multipart at 1 and a single part at 4 gets end 5, the inner one 4.
  size_t at = tree->size();
  tree->emplace_back();
  describe_type(g_mime_object_get_content_type(object), &(*tree)[at]);
  if (GMIME_IS_MULTIPART(object)) {
    (*tree)[at].multipart = true;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    int count = g_mime_multipart_get_count(multipart);
    // The multipart keeps ownership of its children, so they are not released here.
    for (int i = 0; i < count; ++i) add_entity(g_mime_multipart_get_part(multipart, i), tree);
  } else if (GMIME_IS_PART(object)) {
    GMimePart* part = GMIME_PART(object);
    // This reference holds only because nothing is added to the vector in this branch.
    MimeEntity& e = (*tree)[at];
    const char* name = g_mime_part_get_filename(part);
    e.name = name ? name : "";
    const char* encoding = g_mime_object_get_header(object, "Content-Transfer-Encoding");
    e.encoding = lower(encoding);
    while (!e.encoding.empty() && (e.encoding.back() == ' ' || e.encoding.back() == '\t'))
      e.encoding.pop_back();
    size_t first = e.encoding.find_first_not_of(" \t");
    e.encoding.erase(0, first == std::string::npos ? e.encoding.size() : first);
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    // The wrapper's stream holds the content as it stood in the article, still encoded.
    if (content) e.content = stream_text(g_mime_data_wrapper_get_stream(content));
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (message) {
      // An embedded message is kept as one text and its own parts get no entities. The string is
      // allocated by GLib and has to go back through g_free, which accepts nullptr.
      char* text = g_mime_object_to_string(GMIME_OBJECT(message), nullptr);
      if (text) (*tree)[at].content = text;
      g_free(text);
    }
  }
  (*tree)[at].end = tree->size();
}

bool base64_intact(const std::string& content) {
  // Padding may be followed only by more padding or white space: "QQ==" with a newline passes,
  // "QQ==QUJD" does not. The length is not checked.
  bool padding = false;
  for (unsigned char c : content) {
    bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (c == '=') {
      padding = true;
    } else if (alphabet) {
      if (padding) return false;  // data after the end
    } else if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
      return false;
    }
  }
  return true;
}

// `value` with the label of every encoded word ("=?label?" or
// "=?label*language?") replaced by the iconv name the label table gives
// it, so that GMime decodes the words as browsers do ("iso-8859-1" as
// windows-1252). False when a label is not in the table.
bool relabel_encoded_words(const char* value, std::string* out) {
  out->clear();
  // `copied` marks the first byte not yet written to `out`. After a label it stands at the "*" or
  // "?", so a language tag is carried over unchanged.
  const char* copied = value;
  for (const char* p = strstr(value, "=?"); p; p = strstr(p + 2, "=?")) {
    const char* label = p + 2;
    const char* end = strchr(label, '?');
    if (!end) break;  // no encoded word; GMime leaves it as text too
    const char* star = static_cast<const char*>(memchr(label, '*', static_cast<size_t>(end - label)));
    const char* label_end = star ? star : end;
    const char* name = encoding_for_label(std::string_view(label, static_cast<size_t>(label_end - label)));
    if (!name) return false;
    out->append(copied, label).append(name);
    copied = label_end;
    p = end - 1;  // the next word starts after this label's "?"
  }
  out->append(copied);
  return true;
}

}  // namespace

bool parse_mime(const char* text, size_t length, std::vector<MimeEntity>* tree) {
  tree->clear();
  GMimeParserOptions* o = options();
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text, length);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeObject* object = g_mime_parser_construct_part(parser, o);
  if (object) {
    // add_entity copies what it needs into strings, so the object can be released right after.
    add_entity(object, tree);
    g_object_unref(object);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return !tree->empty();
}

void parse_content_type(const char* value, MimeEntity* e) {
  GMimeContentType* type = g_mime_content_type_parse(options(), value);
  describe_type(type, e);
  if (type) g_object_unref(type);
}

bool decode_transfer(const std::string& encoding, const std::string& content, std::string* out) {
  GMimeContentEncoding kind = g_mime_content_encoding_from_string(encoding.c_str());
  // Other encodings, such as 7bit, 8bit or an empty name, need no decoding: the content is passed
  // on and counts as success.
  if (kind != GMIME_CONTENT_ENCODING_BASE64 && kind != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
      kind != GMIME_CONTENT_ENCODING_UUENCODE) {
    *out = content;
    return true;
  }
  if (kind == GMIME_CONTENT_ENCODING_BASE64 && !base64_intact(content)) return false;
  // Called only for its side effect, g_mime_init; the options are not used.
  options();
  GMimeEncoding state;
  g_mime_encoding_init_decode(&state, kind);
  // The decoder writes straight into the string, so room for the largest output is made first. The
  // flush continues behind the bytes of the step, and the final resize drops the unused tail.
  out->resize(g_mime_encoding_outlen(&state, content.size()) + 16);
  size_t n = g_mime_encoding_step(&state, content.data(), content.size(), out->data());
  n += g_mime_encoding_flush(&state, "", 0, out->data() + n);
  out->resize(n);
  return true;
}

bool decode_header_words(const char* value, std::string* out) {
  // Each false return leaves `out` untouched, so the caller can go on with the value as written.
  if (!strstr(value, "=?")) return false;
  std::string relabelled;
  if (!relabel_encoded_words(value, &relabelled)) return false;
  char* decoded = g_mime_utils_header_decode_text(options(), relabelled.c_str());
  if (!decoded) return false;
  // Nothing decoded (an unterminated word): the value stays as written.
  bool changed = strcmp(decoded, relabelled.c_str()) != 0;
  // The comparison was with the relabelled text, because against `value` a replaced label alone
  // would pass for a decoded word.
  if (changed) *out = decoded;
  g_free(decoded);
  return changed;
}

}  // namespace glomby

// Parts are taken in the order of the article; an alternative without a
// text/plain part falls back to its first part, so a reader at least
// learns what was sent.
#include "gateway/news/mime_body.h"

#include <cstdio>

#include "gateway/news/charset_labels.h"
#include "gateway/news/flowed_text.h"

namespace glomby {

namespace {

void end_line(std::string* out) {
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
}

}  // namespace

bool MimeBodyDecoder::decode(const std::string& mime_header, const std::string& body,
                             std::string* out) {
  article_.assign(mime_header);
  article_.push_back('\n');
  article_.append(body);
  out->clear();
  if (!parse_mime(article_.data(), article_.size(), &tree_)) return false;
  // A multipart that GMime could not cut into parts (no boundary, or none
  // found) would lose its whole text.
  for (size_t i = 0; i < tree_.size(); ++i)
    if (tree_[i].multipart && tree_[i].end == i + 1) return false;
  add_entity(0, out);
  return true;
}

void MimeBodyDecoder::add_entity(size_t index, std::string* out) {
  const MimeEntity& e = tree_[index];
  if (!e.multipart) {
    // A whole article of another text type (a patch, a listing) is read too.
    if (e.type == "text/plain" || (index == 0 && e.type.rfind("text/", 0) == 0))
      add_text_part(e, out);
    else
      add_attachment_line(e, out);
    return;
  }
  if (e.type == "multipart/alternative") {
    for (size_t child = index + 1; child < e.end; child = tree_[child].end) {
      if (!tree_[child].multipart && tree_[child].type == "text/plain") {
        add_entity(child, out);
        return;
      }
    }
    if (index + 1 < e.end) add_entity(index + 1, out);
    return;
  }
  for (size_t child = index + 1; child < e.end; child = tree_[child].end) add_entity(child, out);
}

void MimeBodyDecoder::add_text_part(const MimeEntity& e, std::string* out) {
  const char* source = nullptr;
  if (!e.charset.empty()) {
    source = encoding_for_label(e.charset);
    if (!source) {  // unknown charset: the part as it stands
      out->append(e.content);
      end_line(out);
      return;
    }
  }
  decoded_.clear();
  if (!decode_transfer(e.encoding, e.content, &decoded_)) {
    out->append(e.content);
    end_line(out);
    return;
  }
  const std::string* text = &decoded_;
  if (e.flowed) {
    joined_.clear();
    join_flowed(decoded_.data(), decoded_.size(), e.delsp, &joined_);
    text = &joined_;
  }
  if (!converter_.convert(source, text->data(), text->size(), out)) out->append(*text);
  end_line(out);
}

void MimeBodyDecoder::add_attachment_line(const MimeEntity& e, std::string* out) {
  size_t size = e.content.size();
  decoded_.clear();
  if (decode_transfer(e.encoding, e.content, &decoded_)) size = decoded_.size();
  std::string name;
  if (e.name.empty()) {
    name = "unnamed";
  } else {
    converter_.convert("UTF-8", e.name.data(), e.name.size(), &name);
  }
  char count[32];
  snprintf(count, sizeof count, "%zu", size);
  out->append("[attachment ").append(name).append(", ").append(e.type).append(", ");
  out->append(count).append(" bytes, not carried]\n");
}

}  // namespace glomby

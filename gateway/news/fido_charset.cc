// Identifiers and levels are those of the FidoNet CHRS standard: level 2
// for the 8-bit code pages, 4 for UTF-8. LATIN-1 is ISO-8859-1 proper (the
// reader's font has no windows-1252 quotes), so those are transliterated.
#include "gateway/news/fido_charset.h"

#include <cstring>

namespace glomby {

namespace {

// Resolves a charset name to its table row. fido_charset scans kCharsets in order, names tries a
// row's keyword and then its aliases, and same_name compares one pair. The pointer returned is
// into the static table, so it stays valid and is not the caller's to free.
struct Entry {
  FidoCharset charset;
  const char* other_names;  // blank-separated, upper case
};

// The first matching row wins, so an alias belongs in one row only. Keywords and aliases must be
// in upper case, since the lookup folds only the name asked for.
const Entry kCharsets[] = {
    {{"UTF-8", "UTF-8", "UTF-8 4", true}, "UTF8"},
    {{"CP437", "CP437", "CP437 2", false}, "IBMPC IBM437"},
    {{"CP850", "CP850", "CP850 2", false}, "IBM850"},
    {{"CP852", "CP852", "CP852 2", false}, "IBM852"},
    {{"CP862", "CP862", "CP862 2", false}, "IBM862"},
    {{"CP865", "CP865", "CP865 2", false}, "IBM865"},
    {{"CP866", "CP866", "CP866 2", false}, "IBM866 866"},
    {{"CP1250", "CP1250", "CP1250 2", false}, "WINDOWS-1250"},
    {{"CP1251", "CP1251", "CP1251 2", false}, "WINDOWS-1251"},
    {{"CP1252", "CP1252", "CP1252 2", false}, "WINDOWS-1252"},
    {{"LATIN-1", "ISO-8859-1", "LATIN-1 2", false}, "LATIN1 ISO-8859-1 ISO8859-1"},
    {{"LATIN-2", "ISO-8859-2", "LATIN-2 2", false}, "LATIN2 ISO-8859-2 ISO8859-2"},
    {{"LATIN-5", "ISO-8859-9", "LATIN-5 2", false}, "LATIN5 ISO-8859-9 ISO8859-9"},
    {{"LATIN-9", "ISO-8859-15", "LATIN-9 2", false}, "LATIN9 ISO-8859-15 ISO8859-15"},
    {{"KOI8-R", "KOI8-R", "KOI8-R 2", false}, "KOI8R"},
};

bool same_name(std::string_view a, const char* b, size_t b_length) {
  if (a.size() != b_length) return false;
  for (size_t i = 0; i < b_length; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

bool names(const Entry& e, std::string_view name) {
  if (same_name(name, e.charset.keyword, strlen(e.charset.keyword))) return true;
  // Walks the aliases in place, without copying. "ibm437" differs in length from CP437 and IBMPC,
  // then matches IBM437. Two blanks in a row would make an empty alias, which an empty name would
  // match.
  for (const char* p = e.other_names; *p;) {
    const char* end = strchr(p, ' ');
    size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
    if (same_name(name, p, n)) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

const FidoCharset* fido_charset(std::string_view name) {
  for (const Entry& e : kCharsets)
    if (names(e, name)) return &e.charset;
  return nullptr;
}

}  // namespace glomby

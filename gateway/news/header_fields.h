// The values an article's header lines give the Message: newsgroups,
// subject, sender, recipient and date. Each takes the whole header line.
#pragma once
#include <cstddef>

namespace glomby {

struct Message;

// The newsgroup an entry of `groups` names: the text after its last blank,
// or the whole entry.
const char* group_name(const char* entry);

void take_newsgroups(Message& message, const char* line);
void take_subject(Message& message, const char* line);
void take_from(Message& message, const char* line);
void take_to(Message& message, const char* line);

// Turns the value of a Date line into the FTS-0001 form 'DD Mon YY  HH:MM:SS'
// in `out` (20 bytes), or an empty text when the shape is not recognised.
void parse_date(const char* value, char out[20]);
void take_date(Message& message, const char* line);

// The Message-ID (the value, blanks around it dropped) and the last entry
// of References (its last "<...>", or its last word).
void take_message_id(Message& message, const char* line);
void take_references(Message& message, const char* line);

// Copies at most `width - 1` bytes of `text` (up to its NUL) and terminates.
void copy_cut(char* field, size_t width, const char* text);

}  // namespace glomby

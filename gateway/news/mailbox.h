// The name and the address of a mailbox as a From or To line gives it:
// "Name <addr>", "addr (Name)" or a bare address.
#pragma once
#include <string_view>

namespace glomby {

struct Mailbox {
  std::string_view name;     // never empty when the value is not
  std::string_view address;  // empty when the value names none apart
};

// Splits a (decoded) header value. Blanks around the parts and the double
// quotes around a display name go; an empty display name gives way to the
// address. The views point into `value`.
Mailbox split_mailbox(std::string_view value);

}  // namespace glomby

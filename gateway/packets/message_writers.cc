// TEMPORARY SEAM: replaced by the message writers.
#include "gateway/packets/message_writers.h"
#include "gateway/run/run.h"
namespace glomby {
void write_packed_message(Run&, Area&) {}
void write_ascii_message(Run&, Link&) {}
}  // namespace glomby

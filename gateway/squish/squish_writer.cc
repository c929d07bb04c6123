// TEMPORARY SEAM: replaced by the Squish writer.
#include "gateway/squish/squish_writer.h"
#include "gateway/run/run.h"
namespace glomby {
void squish_write(Run&) {}
uint32_t squish_hash(const char*) { return 0; }
void squish_flush(Run&) {}
void squish_close_quietly(Run&) {}
}  // namespace glomby

// TEMPORARY SEAM: replaced by the packet files.
#include "gateway/packets/packet_file.h"
#include "gateway/run/run.h"
namespace glomby {
void open_packet(Run&, Link&) {}
void packet_flush(Run&) {}
void packet_close_quietly(Run&) {}
}  // namespace glomby

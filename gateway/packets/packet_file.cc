// TEMPORARY SEAM: replaced by the packet files.
#include "gateway/packets/packet_file.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
namespace glomby {
void open_packet(Run&, Link&) {}
void packet_flush(Run&) {}
void packet_close_quietly(Run&) {}
}  // namespace glomby
namespace glomby {
void packet_begin_message(Run&) {}
void packet_write_failed(Run& run) { stop_run(run, "Can't write"); }
}  // namespace glomby

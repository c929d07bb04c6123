// glomby: news bags into Squish bases and FidoNet packets.
#include <memory>

#include "gateway/packets/packet_rollback.h"
#include "gateway/run/run.h"
#include "gateway/run/run_driver.h"
#include "gateway/squish/squish_rollback.h"

int main(int argc, char** argv) {
  auto run = std::make_unique<glomby::Run>();
  // The one place that names the writers: the run reaches them through
  // the outputs they put in place and these.
  run->rollbacks = {glomby::roll_back_base, glomby::roll_back_packet};
  return glomby::run_gateway(*run, argc, argv);
}

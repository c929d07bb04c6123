// glomby: news bags into Squish bases and FidoNet packets.
#include <memory>

#include "gateway/run/run.h"
#include "gateway/run/run_driver.h"

int main(int argc, char** argv) {
  auto run = std::make_unique<glomby::Run>();
  return glomby::run_gateway(*run, argc, argv);
}

// TEMPORARY SEAM: replaced by the configuration reader.
#include "gateway/config/config_reader.h"
#include "gateway/run/run.h"
namespace glomby {
void read_config(Run&, const std::string&) {}
}  // namespace glomby

// The help text names DOS paths in its example on purpose: it is the text
// users of the program know, and it is kept as it always read.
#include "converter/arguments.h"

#include <cstring>

namespace tramel {

namespace {

constexpr char kTypeLetters[] = "XHGSJ*TRK";

}  // namespace

const char kHelpText[] =
    "\n"
    "TRAMEL turns the NEWSROLL.TXT file into a QZR/GLOMBY config file\n"
    "\n"
    "TRAMEL.EXE <type> <msgpath> <outboundpath> <inboundpath> <logname>\n"
    "<type> is either X for MORBBS\n"
    "                 S for Squish\n"
    "                 J for JAM\n"
    "                 T for Telegard\n"
    "                 R for Renegade\n"
    "                 H for Hudson\n"
    "                 G for GoldBase\n"
    "                 * for *.MSG\n"
    "                 K for GLOMBY config file\n"
    "<msgpath> is either the path to the message base files for X,T,R,H,G\n"
    "          no trailing slash\n"
    "<outboundpath> no trailing slash\n"
    "<inboundpath>  no trailing slash\n"
    "<logname>      full path/filename of log file\n"
    "\n"
    "MORBBS Ex: \"TRAMEL.EXE X C:\\MORBBS\\MSGS C:\\BINK\\OUT C:\\BINK\\FILE "
    "C:\\BINK\\QZR.LOG\"\n"
    "\n";

std::optional<Options> parse_arguments(int argc, const char* const argv[]) {
  if (argc < 6) return std::nullopt;
  const char* type = argv[1];
  // strchr would also find the terminator, so an empty argument is refused first.
  if (type[0] == '\0' || type[1] != '\0' ||
      std::strchr(kTypeLetters, type[0]) == nullptr) {
    return std::nullopt;
  }
  return Options{type[0], argv[2], argv[3], argv[4], argv[5]};
}

}  // namespace tramel

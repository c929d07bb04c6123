// Message base kinds that number their areas get the number in a 4-column
// field; those that keep each area in a directory of its own get a path made
// of the message directory and the number in hexadecimal.
#include "converter/config_writer.h"

#include <string>

namespace tramel {

namespace {

constexpr char kPathSeparator = '/';
constexpr std::size_t kNameColumns = 50;

void put_line(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputs("\r\n", out);
}

// The name left-aligned in its field: cut when longer, padded with blanks.
std::string name_field(std::string_view name) {
  std::string field(name.substr(0, kNameColumns));
  field.resize(kNameColumns, ' ');
  return field;
}

// The area's own directory below the message directory: "<msgpath>/<hex>".
std::string area_directory(const std::string& msgpath, std::uint32_t number) {
  char hex[12];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(number));
  return msgpath + kPathSeparator + hex;
}

bool numbers_areas(char type) { return type == 'X' || type == 'H' || type == 'G'; }

}  // namespace

void write_global_block(std::FILE* out, const Options& options) {
  if (options.type != 'K') {
    put_line(out, "OUTBOUND  " + options.outboundpath);
    put_line(out, "MSGDIR    " + options.msgpath);
    put_line(out, "HMSGDIR   " + options.msgpath);
    put_line(out, "ADDRESS   0:0/0.0@n");
  }
  put_line(out, "FASTLOGS");
  put_line(out, "INBOUND   " + options.inboundpath);
  put_line(out, "LOGFILE   " + options.logname);
  put_line(out, "BREAKLEN 63000");
  put_line(out, "SHARERETRIES 60");
  put_line(out, "INTERNOTSCANNED");
}

void write_area_line(std::FILE* out, const Options& options,
                     std::string_view name, std::uint32_t number) {
  std::string line;
  if (options.type == 'K') {
    line = "AREA " + name_field(name) + ' ' +
           area_directory(options.msgpath, number);
  } else {
    line = std::string(1, options.type) + "ECHOI " + name_field(name) + ' ';
    if (numbers_areas(options.type)) {
      char field[12];
      std::snprintf(field, sizeof field, "%4u", static_cast<unsigned>(number));
      line += field;
    } else {
      line += area_directory(options.msgpath, number);
    }
    line += " _ ]";
  }
  put_line(out, line);
}

void write_end_line(std::FILE* out) { put_line(out, "; 'D End!"); }

}  // namespace tramel

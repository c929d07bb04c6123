// Each binary header is one function that follows its table from offset 0;
// blocks are cleared first, so unnamed fields (fill, reserved, product
// bytes) are zero without being spelled out. Domains and passwords take
// their first 8 characters and have no terminator when they fill the field.
#include "gateway/packets/packet_headers.h"

#include <cstdio>
#include <cstring>

#include "gateway/packets/packet_file.h"
#include "gateway/run/run.h"
#include "platform/clock.h"
#include "platform/little_endian.h"

namespace glomby {

namespace {

using platform::put16;
using platform::put_text;

constexpr uint16_t kBaud = 9600;
constexpr uint16_t kPacketType = 2;
constexpr uint16_t kCapabilityWord = 0x0003;
constexpr char kProductData[4] = {'Q', 'Z', 'R', '\0'};
constexpr char kProductLine[] = "GLOMBY 0.2\r";

// An unset text and an empty one come out the same, as a field left zero or a line left empty. The
// pointer is borrowed from the optional, so it must be used while that link is unchanged.
const char* text_or_empty(const std::optional<std::string>& text) {
  return text ? text->c_str() : "";
}

// Fills 12 bytes. The year is stored in full but the month stays counted from 0, as in struct tm:
// 5 March 2024 gives 2024, 2, 5.
void put_date(uint8_t* at, const struct tm& now) {
  put16(at + 0, static_cast<uint16_t>(now.tm_year + 1900));
  put16(at + 2, static_cast<uint16_t>(now.tm_mon));
  put16(at + 4, static_cast<uint16_t>(now.tm_mday));
  put16(at + 6, static_cast<uint16_t>(now.tm_hour));
  put16(at + 8, static_cast<uint16_t>(now.tm_min));
  put16(at + 10, static_cast<uint16_t>(now.tm_sec));
}

// Offsets 4 to 7 hold the points and offset 16 the subversion, where the dated layout has its
// year, month and baud rate; the 2 at offset 18 is common to both.
void build_fsc45_header(uint8_t* b, const Link& own, const Link& link, uint16_t subversion) {
  memset(b, 0, kPacketHeaderSize);
  put16(b + 0, own.node);
  put16(b + 2, link.node);
  put16(b + 4, own.point);
  put16(b + 6, link.point);
  put16(b + 16, subversion);
  put16(b + 18, 2);  // version
  put16(b + 20, own.net);
  put16(b + 22, link.net);
  put_text(b + 26, 8, text_or_empty(link.password));
  put16(b + 34, own.zone);
  put16(b + 36, link.zone);
  put_text(b + 38, 8, text_or_empty(own.domain));
  put_text(b + 46, 8, text_or_empty(link.domain));
  // The last field: 54 + 4 bytes ends exactly at kPacketHeaderSize, so nothing may be added behind
  // it.
  memcpy(b + 54, kProductData, sizeof kProductData);
}

}  // namespace

// This layout has no place for points; the type 2+ header adds them at offsets 50 and 52.
void build_stoneage_header(uint8_t* b, const Link& own, const Link& link, const struct tm& now) {
  memset(b, 0, kPacketHeaderSize);
  put16(b + 0, own.node);
  put16(b + 2, link.node);
  put_date(b + 4, now);
  put16(b + 16, kBaud);
  put16(b + 18, kPacketType);
  put16(b + 20, own.net);
  put16(b + 22, link.net);
  put_text(b + 26, 8, text_or_empty(link.password));
  put16(b + 34, own.zone);
  put16(b + 36, link.zone);
}

void build_type_2_2_header(uint8_t* b, const Link& own, const Link& link) {
  build_fsc45_header(b, own, link, 2);
}

void build_type_2_3_header(uint8_t* b, const Link& own, const Link& link) {
  build_fsc45_header(b, own, link, 3);
}

// Type 2+ is the plain type 2 header with the capability words and the
// second copy of the addresses in its fill.
void build_type_2_plus_header(uint8_t* b, const Link& own, const Link& link,
                              const struct tm& now) {
  // Must come first, since it clears the whole block and would wipe the fields set below.
  build_stoneage_header(b, own, link, now);
  // 0x0003 becomes 0x0300 here, so the bytes on disk are 00 03, against 03 00 at offset 44.
  put16(b + 40, static_cast<uint16_t>(kCapabilityWord << 8));  // byte-swapped copy
  put16(b + 44, kCapabilityWord);
  put16(b + 46, own.zone);
  put16(b + 48, link.zone);
  put16(b + 50, own.point);
  put16(b + 52, link.point);
  memcpy(b + 54, kProductData, sizeof kProductData);
}

void write_ascii_header(platform::Stream& out, const Link& own, const Link& link) {
  auto put = [&out](const char* text) { out.write(text, strlen(text)); };
  auto put_address_line = [&](const Link& at) {
    // Four numbers of five digits make a line of 25 characters, which fits with its terminator.
    // The domain has no bound and is therefore written separately.
    char address[32];
    snprintf(address, sizeof address, "#%u:%u/%u.%u\r", at.zone, at.net, at.node, at.point);
    put(text_or_empty(at.domain));
    put(address);
  };
  put("3ASCII\r");
  put_address_line(own);
  put_address_line(link);
  put(kProductLine);
  // The password line stays empty for a password that begins with a blank.
  if (link.password && (*link.password)[0] != ' ') put(link.password->c_str());
  // The first carriage return ends the password line, even when no password was put.
  put("\r\rFOROK  \r\r");
}

// Write errors are left in the stream, where open_packet looks for them afterwards. It then takes
// the first message's start from the stream position: 58 + 2 - 2 = 58 for a binary packet.
void write_packet_header(Run& run, const Link& own, const Link& link) {
  platform::Stream& out = *packet_state(run).stream;
  if (link.packet_kind == type_3_ascii) {
    write_ascii_header(out, own, link);
    out.put('\0');
    return;
  }
  const struct tm now = platform::local_time(run.now_time);
  uint8_t stoneage_header[kPacketHeaderSize];
  uint8_t type_2_plus_header[kPacketHeaderSize];
  // Kinds built in pkt_header keep this pointer; the two dated kinds move it to their local block
  // and leave pkt_header as it was.
  const uint8_t* block = run.message.pkt_header;
  switch (link.packet_kind) {
    case stoneage:
      build_stoneage_header(stoneage_header, own, link, now);
      block = stoneage_header;
      break;
    case type_2_plus:
      build_type_2_plus_header(type_2_plus_header, own, link, now);
      block = type_2_plus_header;
      break;
    case type_2_3:
      build_type_2_3_header(run.message.pkt_header, own, link);
      break;
    default:
      build_type_2_2_header(run.message.pkt_header, own, link);
      break;
  }
  static const uint8_t kEndMarker[2] = {0, 0};
  out.write(block, kPacketHeaderSize);
  out.write(kEndMarker, sizeof kEndMarker);
}

}  // namespace glomby

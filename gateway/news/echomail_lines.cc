// The MSGID serial number is the CRC-32 of the article's Message-ID, with
// "/n" after it for the part n > 0, so an article read again (a bag read
// again after a crash or a stop) gets the same MSGIDs and every tosser's
// dupe check drops the copies. REPLY takes the CRC of the last referenced
// Message-ID: the MSGID of that article's first part when it came through
// here. An article without a Message-ID hashes its copied header lines.
//
// The address is the own address the area's first link is sent from, as
// the SEEN-BY lines have it, so every copy of a message carries the same
// MSGID whichever link or base it goes to.
#include "gateway/news/echomail_lines.h"

#include <cstring>

#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
#include "platform/crc32.h"
#include "platform/decimal.h"

namespace glomby {

namespace {

// Most of an Origin line: " * Origin: " + text + " (" + address + ")".
constexpr size_t kOriginLineMost = 79;
constexpr size_t kAddressMost = 64;

// zone:net/node.point, and "@domain" when there is one, cut to kAddressMost.
size_t put_address(char* out, const Link& own) {
  size_t n = platform::put_decimal(out, own.zone);
  out[n++] = ':';
  n += platform::put_decimal(out + n, own.net);
  out[n++] = '/';
  n += platform::put_decimal(out + n, own.node);
  out[n++] = '.';
  n += platform::put_decimal(out + n, own.point);
  if (own.domain && !own.domain->empty()) {
    out[n++] = '@';
    size_t d = own.domain->size() < kAddressMost - n ? own.domain->size() : kAddressMost - n;
    memcpy(out + n, own.domain->data(), d);
    n += d;
  }
  return n;
}

struct Builder {
  char* out;
  size_t used = 0;
  void add(const char* text, size_t length) {
    memcpy(out + used, text, length);
    used += length;
  }
  void add(const char* text) { add(text, strlen(text)); }
};

uint32_t part_hash(const Message& m) {
  uint32_t hash = m.message_id[0]
                      ? platform::crc32(m.message_id, strlen(m.message_id))
                      : platform::crc32(m.body, m.header_length);
  if (m.part_number > 0) {
    char suffix[8] = {'/'};
    size_t n = 1 + platform::put_decimal(suffix + 1, m.part_number);
    hash = platform::crc32(suffix, n, hash);
  }
  return hash;
}

void make_kludges(Message& m, const char* address, size_t address_length) {
  Builder b{m.kludges};
  char serial[8];
  b.add("\x01MSGID: ");
  b.add(address, address_length);
  b.add(" ");
  m.msgid_serial_at = static_cast<uint16_t>(b.used);
  m.msgid_hash = part_hash(m);
  platform::put_hex8(serial, m.msgid_hash);
  b.add(serial, 8);
  b.add("\r");
  if (m.reference[0]) {
    b.add("\x01REPLY: ");
    b.add(address, address_length);
    b.add(" ");
    platform::put_hex8(serial, platform::crc32(m.reference, strlen(m.reference)));
    b.add(serial, 8);
    b.add("\r");
  }
  m.kludges_length = static_cast<uint16_t>(b.used);
}

void make_origin_lines(Message& m, const std::string& text, const char* address,
                       size_t address_length) {
  static constexpr char kStart[] = "---\r * Origin: ";
  static constexpr size_t kOriginStart = 11;  // " * Origin: "
  const size_t room = kOriginLineMost - kOriginStart - address_length - 3;
  Builder b{m.origin_lines};
  b.add(kStart);
  b.add(text.data(), text.size() < room ? text.size() : room);
  b.add(" (");
  b.add(address, address_length);
  b.add(")\r");
  m.origin_length = static_cast<uint16_t>(b.used);
}

}  // namespace

void make_echomail_lines(Run& run, const Area& area) {
  const Settings& settings = run.config.settings;
  Message& m = run.message;
  m.kludges_length = 0;
  m.msgid_serial_at = 0;
  m.origin_length = 0;
  if (!settings.msgid && !settings.origin) return;

  const std::vector<Link>& own = run.config.own_addresses;
  const Link& from = area.links.empty() ? own.front() : choose_own_address(*area.links.front().link, own);
  char address[kAddressMost];
  const size_t address_length = put_address(address, from);

  if (settings.msgid) make_kludges(m, address, address_length);
  if (settings.origin && strcmp(m.area_tag, "*NETMAIL*") != 0)
    make_origin_lines(m, *settings.origin, address, address_length);
}

}  // namespace glomby

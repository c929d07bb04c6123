/*
 * Formats a link's address into a fixed block that the console can show repeatedly, and logs a
 * packet's kind with both addresses, the link's kind choosing which fields the line has.
 */
#include "gateway/packets/packet_trace.h"

#include <cstring>

#include "gateway/run/log.h"
#include "platform/console.h"
#include "platform/decimal.h"

namespace glomby {

namespace {

// The pointer is good only while the optional it came from lives unchanged.
const char* text_or_empty(const std::optional<std::string>& text) {
  return text ? text->c_str() : "";
}

}  // namespace

// "%u:%u/%u.%u" in a field of 20, cut to 20, built by hand.
LinkText link_text(const Link& link) {
  // The longest address has 23 characters: past 20 the backspaces overwrite it.
  LinkText shown;
  char* const address = shown.text;
  char* end = address + platform::put_decimal(address, link.zone);
  *end++ = ':';
  end += platform::put_decimal(end, link.net);
  *end++ = '/';
  end += platform::put_decimal(end, link.node);
  *end++ = '.';
  end += platform::put_decimal(end, link.point);
  while (end < address + 20) *end++ = ' ';
  // For 2:5020/1042.0, 13 characters long, seven spaces come before these.
  memset(address + 20, '\b', 20);
  return shown;
}

// The text has no zero byte at its end, so its length goes along.
void show_link(const LinkText& shown) { platform::console_write(shown.text, LinkText::kSize); }

void log_header_trace(Run& run, const Link& link, const Link& own) {
  const char* const no_password = "";
  // Stays for every kind without a case below.
  const char* name = "Type 2.2";
  switch (link.packet_kind) {
    case type_2_plus:
      log_line(run, "Type 2+: To:%u:%u/%u.%u!%.8s  From:%u:%u/%u.%u", link.zone, link.net,
               link.node, link.point, no_password, own.zone, own.net, own.node, own.point);
      return;
    case stoneage:
      log_line(run, "Type Stoneage: To:%u:%u/%u!%.8s From:%u:%u/%u", link.zone, link.net,
               link.node, no_password, own.zone, own.net, own.node);
      return;
    case type_2_3:
      name = "Type 2.3";
      break;
    case type_3_ascii:
      name = "Type 3(FSC-0065)";
      break;
    default:
      break;
  }
  // Domains are cut to eight characters, and a missing one leaves nothing after its @.
  log_line(run, "%s: To:%u:%u/%u.%u@%.8s!%.8s From:%u:%u/%u.%u@%.8s", name, link.zone, link.net,
           link.node, link.point, text_or_empty(link.domain), no_password, own.zone, own.net,
           own.node, own.point, text_or_empty(own.domain));
}

}  // namespace glomby

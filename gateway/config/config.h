// What the configuration file yields: the settings, the areas with their
// links, the table of distinct links and the system's own addresses.
// Built once by read_config and kept, unchanged but for the counts and two
// link completions of the packet writer, until the process ends.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace glomby {

enum PacketKind : uint8_t {
  stoneage = 0,      // "S": plain type 2
  type_2_2 = 1,      // no prefix
  type_2_plus = 2,   // "+"
  type_3_ascii = 3,  // "*"
  type_2_3 = 4,      // "#"
};

enum AreaKind : uint8_t { squish = 1, packets = 8 };

// Area mode bits.
constexpr uint8_t kModeHeaderTrace = 1;
constexpr uint8_t kModeGateway = 2;      // also lets internotscanned act
constexpr uint8_t kModeGatewayOnly = 4;  // gateway area, scanned regardless
constexpr uint8_t kDefaultAreaMode = kModeGateway;

// A FidoNet address with the way mail is sent to it: an entry of
// link_table or of own_addresses.
struct Link {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  PacketKind packet_kind = type_2_2;
  // link_table: at most 8 characters, none when empty. own_addresses: the
  // whole text, possibly empty, never none.
  std::optional<std::string> domain;
  // link_table: at most 8 characters, none when empty or absent.
  // own_addresses: the whole text, none when absent.
  std::optional<std::string> password;
  uint32_t sent = 0;  // link_table: messages written for it in this run
};

struct LinkRef {
  Link* link = nullptr;  // an entry of link_table, shared between areas
};

struct Area {
  unsigned line = 0;                     // of its keyword in the file
  std::string name;                      // newsgroup, case kept
  std::optional<std::string> base_path;  // squish areas only
  AreaKind kind = squish;
  uint8_t mode = kDefaultAreaMode;
  std::optional<std::string> alias;  // gateway areas only
  uint16_t imported = 0;             // served in this run
  std::vector<LinkRef> links;        // in the order of the file
};

inline bool is_gateway_area(const Area& area) {
  return (area.mode & (kModeGateway | kModeGatewayOnly)) != 0;
}

struct FidoCharset;

struct Settings {
  std::optional<std::string> inbound;
  std::optional<std::string> outbound;
  std::optional<std::string> logfile;
  uint16_t breaklen = 4000;
  uint16_t shareretries = 60;
  bool internotscanned = false;
  bool fastlogs = false;
  bool delete_bags = true;
  // The charset of the FidoNet side (CHARSET): articles are decoded and
  // converted to it. None: the text is written as it comes.
  const FidoCharset* charset = nullptr;
  // MSGID and REPLY kludges on every message ("msgid").
  bool msgid = false;
  // Messages per link and the groups no area took, logged at the end of a
  // run ("stats").
  bool stats = false;
  // The text of the Origin line that ends every echomail message
  // ("origin"); none: no tear and Origin lines.
  std::optional<std::string> origin;
};

// Something in the file a sysop should look at, with the line it is on.
struct ConfigProblem {
  unsigned line = 0;
  std::string text;
};

struct Config {
  Settings settings;
  std::vector<Area> areas;         // the order of the file
  std::deque<Link> link_table;     // deque: LinkRefs point into it
  std::vector<Link> own_addresses; // the first is the main address
  // The file named no own address, so own_addresses holds 0:0/0.0 alone;
  // the run driver says so once in the log.
  bool address_defaulted = false;

  // What the reader passed over or could not use. Bad addresses and area
  // lines whose fields look shifted: each logged by a run.
  std::vector<ConfigProblem> problems;
  // Words that are no keyword, the words of one line in one entry. A file
  // written for another program holds thousands, so a run logs only their
  // number and the first line; --check lists them.
  std::vector<ConfigProblem> unknown_words;
  unsigned unknown_word_count = 0;
  // The zone of the address read last, for an address written without one.
  std::optional<uint16_t> zone_so_far;
  // Lines of the settings that name directories and of the first own
  // address, for --check (0: not in the file).
  unsigned inbound_line = 0;
  unsigned outbound_line = 0;
  unsigned logfile_line = 0;
  unsigned address_line = 0;
};

}  // namespace glomby

// tramel: turns the newsgroup list newsroll.txt of the current directory into
// a configuration file gantz.cfg beside it, echoing each area it writes.
//
// The echo is only a show: a pager quit early (tramel | head) must not cut
// the file short, so a closed standard output is ignored, SIGPIPE included.
// Area numbers count past 65535: a full server list holds more groups.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter/arguments.h"
#include "converter/config_writer.h"
#include "converter/newsgroup_list.h"

int main(int argc, char* argv[]) {
  using namespace tramel;

  const std::optional<Options> options = parse_arguments(argc, argv);
  if (!options) {
    std::fputs(kHelpText, stdout);
    return 1;
  }

  std::signal(SIGPIPE, SIG_IGN);

  // Without a list there is nothing to convert, and that is no failure.
  const std::string list_name = find_name_in_any_case(".", "newsroll.txt");
  std::FILE* list = list_name.empty() ? nullptr : open_list(list_name.c_str());
  if (list == nullptr) return 0;

  std::FILE* out = std::fopen("gantz.cfg", "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "tramel: can't create gantz.cfg: %s\n",
                 std::strerror(errno));
    std::fclose(list);
    return 1;
  }

  write_global_block(out, *options);

  ListReader reader(list);
  std::string line;
  std::uint32_t number = 1;
  while (reader.next_line(line)) {
    const std::string_view name = newsgroup_name(line);
    if (name.empty()) continue;  // takes no number
    write_area_line(out, *options, name, number);
    // The console shows the whole name, also where the file cuts it.
    std::printf("%4u ", static_cast<unsigned>(number));
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::putchar('\n');
    ++number;
  }

  write_end_line(out);
  // A full disk shows only here: a file cut short must not pass as done.
  const bool written = std::ferror(out) == 0;
  const int write_error = errno;
  std::fclose(list);
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "tramel: can't write gantz.cfg: %s\n",
                 std::strerror(written ? errno : write_error));
    return 1;
  }
  std::fputs("All Done!\a\n\r", stdout);
  return 0;
}

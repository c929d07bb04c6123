#include "gateway/run/config_check_command.h"

#include <cstdio>

#include "gateway/config/config_check.h"
#include "gateway/config/config_reader.h"
#include "gateway/run/run.h"
#include "gateway/run/stop.h"
#include "platform/console.h"

namespace glomby {

int check_configuration(Run& run, const std::string& path) {
  // The reader's own console texts are no part of the report.
  platform::console_set_mode(platform::ConsoleMode::silent);
  try {
    read_config(run, path);
  } catch (const RunEnded& ended) {
    return 1;  // the reason is on standard error already
  }
  const std::vector<ConfigProblem> problems = check_config(run.config);
  std::string report;
  for (const ConfigProblem& problem : problems) {
    if (problem.line != 0) report += path + ":" + std::to_string(problem.line) + ": ";
    else report += path + ": ";
    report += problem.text + "\n";
  }
  if (problems.empty()) report += path + ": no problem found\n";
  report += "\n" + area_table(run.config);
  fwrite(report.data(), 1, report.size(), stdout);
  fflush(stdout);
  return problems.empty() ? 0 : 1;
}

}  // namespace glomby

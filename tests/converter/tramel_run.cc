/*
 * Passes file access on to the scratch directory of the test and runs tramel with that directory
 * as its working directory, so a relative name means the same file to both.
 */
#include "tramel_run.h"

std::string TramelTest::path(std::string_view name) const { return work_.path(std::string(name)); }

void TramelTest::write_file(std::string_view name, std::string_view bytes) const {
  work_.write(std::string(name), std::string(bytes));
}

std::string TramelTest::read_file(std::string_view name) const {
  return work_.read(std::string(name));
}

bool TramelTest::exists(std::string_view name) const { return work_.exists(std::string(name)); }

TramelResult TramelTest::run(const std::vector<std::string>& args) const {
  testing_support::ProgramOptions options;
  options.cwd = work_.dir();
  const testing_support::ProgramResult program =
      testing_support::run_program(TRAMEL_PATH, args, options);
  TramelResult result;
  result.exit_code = program.exit_code;
  result.out = program.out;
  result.err = program.err;
  return result;
}

std::vector<std::string> args_for(std::string type) {
  std::vector<std::string> args{std::move(type)};
  args.insert(args.end(), kPaths.begin(), kPaths.end());
  return args;
}

std::string col50(std::string_view name) {
  std::string field(name);
  EXPECT_LE(field.size(), 50u) << "col50 pads, it does not cut";
  // A failed EXPECT_LE does not return, and resize would then cut the longer name. A short one is
  // filled up: "comp.a" gets 44 spaces.
  field.resize(50, ' ');
  return field;
}

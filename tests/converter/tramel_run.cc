#include "tramel_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

TramelTest::TramelTest() {
  std::string templ = ::testing::TempDir() + "tramel-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << templ;
    return;
  }
  root_ = templ;
  work_ = root_ + "/work";
  std::filesystem::create_directory(work_);
}

TramelTest::~TramelTest() {
  if (!root_.empty()) std::filesystem::remove_all(root_);
}

std::string TramelTest::path(std::string_view name) const {
  return work_ + "/" + std::string(name);
}

void TramelTest::write_file(std::string_view name, std::string_view bytes) const {
  std::ofstream(path(name), std::ios::binary).write(bytes.data(), bytes.size());
}

std::string TramelTest::read_file(std::string_view name) const {
  return slurp(path(name));
}

bool TramelTest::exists(std::string_view name) const {
  return std::filesystem::exists(path(name));
}

TramelResult TramelTest::run(const std::vector<std::string>& args) const {
  const std::string out_file = root_ + "/stdout";
  const std::string err_file = root_ + "/stderr";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("tramel"));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  TramelResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(work_.c_str()) != 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
      _exit(127);
    }
    execv(TRAMEL_PATH, argv.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out_file);
  result.err = slurp(err_file);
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
  field.resize(50, ' ');
  return field;
}

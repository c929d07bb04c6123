// Runs that cannot convert: no list to read, or no file to write.
#include "tramel_run.h"

#include <cstring>
#include <filesystem>

namespace {

class Failures : public TramelTest {};

TEST_F(Failures, WithoutAListNothingIsWritten) {
  {
    // The missing list has to be tried first: the directory made in the second block stays for the
    // rest of the test.
    SCOPED_TRACE("missing list");
    const TramelResult result = run(args_for("S"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("gantz.cfg"));
  }
  {
    SCOPED_TRACE("list is a directory");
    // Linux lets a directory be opened for reading and fails only at the read, so this is a
    // different path from a missing file, with the same silent end.
    std::filesystem::create_directory(path("newsroll.txt"));
    const TramelResult result = run(args_for("S"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("gantz.cfg"));
  }
}

TEST_F(Failures, AConfigurationThatCannotBeCreatedIsReported) {
  write_list("comp.lang.c\n");
  // A directory in its place makes the open for writing fail with EISDIR, even for root, whom
  // permission bits would not stop.
  std::filesystem::create_directory(path("gantz.cfg"));
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            std::string("tramel: can't create gantz.cfg: ") + std::strerror(EISDIR) + "\n");
  // Nothing is listed, so the file is opened before the first area is shown.
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(path("gantz.cfg")));
}

}  // namespace

namespace {

// /dev/full accepts the open and refuses every write with ENOSPC, as a full
// disk does.
TEST_F(Failures, AFullDiskIsReportedAndNotCalledDone) {
  write_list("comp.lang.c\nalt.test\n");
  std::filesystem::create_symlink("/dev/full", path("gantz.cfg"));
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            std::string("tramel: can't write gantz.cfg: ") + std::strerror(ENOSPC) + "\n");
  // Areas may already be listed when the write fails, so only the closing message is ruled out.
  EXPECT_EQ(result.out.find("All Done!"), std::string::npos);
}

}  // namespace

// Newsgroup lists as news servers write them (INN's newsgroups file, the
// NNTP LIST NEWSGROUPS answer: name, tab, description), long lists, and a
// console that goes away before tramel is done.
#include "tramel_run.h"

namespace {

using std::string;

class ServerLists : public TramelTest {};

string s_area(const string& name, const string& hex) {
  return "SECHOI " + col50(name) + " /bbs/msgs/" + hex + " _ ]\r\n";
}

TEST_F(ServerLists, ATabEndsTheNameAndCommentsTakeNoNumber) {
  write_list(
      "; the groups of news.example.org\n"
      "# LIST NEWSGROUPS\n"
      "comp.lang.c\tDiscussion about C.\n"
      "de.comp.os.unix.linux.misc\t\tLinux in general.\n"
      "\tindented\n"
      "alt.test Testing.\n");
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"), string(kFullBlock) + s_area("comp.lang.c", "1") +
                                        s_area("de.comp.os.unix.linux.misc", "2") +
                                        s_area("alt.test", "3") + string(kEndLine));
}

TEST_F(ServerLists, TheListIsFoundInAnyCaseOfItsName) {
  write_file("NEWSROLL.TXT", "comp.lang.c\n");
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"), string(kFullBlock) + s_area("comp.lang.c", "1") + string(kEndLine));
}

string numbered_groups(unsigned count) {
  string list;
  for (unsigned i = 1; i <= count; ++i) list += "g" + std::to_string(i) + "\n";
  return list;
}

TEST_F(ServerLists, AreaNumbersGoPast65535) {
  write_list(numbered_groups(65537));
  const TramelResult result = run(args_for("S"));
  EXPECT_EQ(result.exit_code, 0);
  const string cfg = read_file("gantz.cfg");
  EXPECT_NE(cfg.find(s_area("g65536", "10000") + s_area("g65537", "10001") + string(kEndLine)),
            string::npos);
  EXPECT_NE(result.out.find("65537 g65537\n"), string::npos);
}

// The echo of 20000 areas is far more than a pipe holds, so tramel writes
// into the closed pipe long before it is done.
TEST_F(ServerLists, AClosedStandardOutputLeavesTheFileWhole) {
  write_list(numbered_groups(20000));
  string command = "( '" TRAMEL_PATH "'";
  for (const string& arg : args_for("K")) command += " " + arg;
  command += "; echo $? > status ) | head -c 10 > /dev/null";
  testing_support::ProgramOptions options;
  options.cwd = path("");
  const auto shell = testing_support::run_program("/bin/sh", {"-c", command}, options);
  EXPECT_EQ(shell.exit_code, 0);
  EXPECT_EQ(read_file("status"), "0\n");
  const string cfg = read_file("gantz.cfg");
  EXPECT_NE(cfg.find("AREA " + col50("g20000") + " /bbs/msgs/4e20\r\n" + string(kEndLine)),
            string::npos);
}

}  // namespace

// How newsroll.txt is read: skipped lines, DOS text, over-long lines.
#include "tramel_run.h"

namespace {

using std::string;

class ListReading : public TramelTest {};

// Area lines of type X for the names, numbered from 1.
string x_areas(const std::vector<string>& names) {
  string lines;
  for (size_t i = 0; i < names.size(); ++i) {
    lines += "XECHOI " + col50(names[i]) + "    " + std::to_string(i + 1) + " _ ]\r\n";
  }
  return lines;
}

TEST_F(ListReading, AnEmptyListWritesOnlyTheBlockAndTheEnd) {
  write_list("");
  const TramelResult result = run(args_for("X"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"), string(kFullBlock) + string(kEndLine));
  EXPECT_EQ(result.out, kAllDone);
}

TEST_F(ListReading, SkippedLinesTakeNoNumber) {
  // A one-character name is a line of two characters with its line feed.
  write_list("\nalt.a\n\n  indented description\nb\n \nalt.c\n\n");
  const TramelResult result = run(args_for("X"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            string(kFullBlock) + x_areas({"alt.a", "b", "alt.c"}) + string(kEndLine));
  EXPECT_EQ(result.out, "   1 alt.a\n   2 b\n   3 alt.c\n" + string(kAllDone));
}

TEST_F(ListReading, ALastLineWithoutLineFeedIsConverted) {
  write_list("alt.a\nalt.b");
  const TramelResult result = run(args_for("X"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            string(kFullBlock) + x_areas({"alt.a", "alt.b"}) + string(kEndLine));
  EXPECT_EQ(result.out, "   1 alt.a\n   2 alt.b\n" + string(kAllDone));
}

TEST_F(ListReading, DosTextDropsCarriageReturnsAndEndsAtCtrlZ) {
  // "\r\n" alone is an empty line once its carriage return is dropped.
  write_list("alt.a\r\n\r\nal\rt.b  text\r\n\x1a" "alt.after\r\n");
  const TramelResult result = run(args_for("X"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            string(kFullBlock) + x_areas({"alt.a", "alt.b"}) + string(kEndLine));
  EXPECT_EQ(result.out, "   1 alt.a\n   2 alt.b\n" + string(kAllDone));
}

TEST_F(ListReading, AnOverLongLineIsCutAndItsRestSkipped) {
  // 51 characters fit the line buffer; what follows them never becomes an area,
  // even where it would name one after a blank.
  const string long_name = string(45, 'a') + "bcdefg";  // the 51 that are kept
  const string described = "comp.x " + string(44, 'd') + " not.an.area";
  write_list(long_name + "hijk\n" + described + "\nalt.next\n");
  const TramelResult result = run(args_for("X"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file("gantz.cfg"),
            string(kFullBlock) + "XECHOI " + string(45, 'a') + "bcdef" + "    1 _ ]\r\n" +
                "XECHOI " + col50("comp.x") + "    2 _ ]\r\n" +
                "XECHOI " + col50("alt.next") + "    3 _ ]\r\n" + string(kEndLine));
  EXPECT_EQ(result.out, "   1 " + long_name + "\n   2 comp.x\n   3 alt.next\n" +
                            string(kAllDone));
}

}  // namespace

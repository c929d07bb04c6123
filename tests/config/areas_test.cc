// Area lines: the kind from the keyword, the fields, the alias word of a
// gateway area, "]" and the mode that "areamode" gives the lines after it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/config/config_text.h"

namespace {

using config_tests::read_text;
using glomby::Area;

struct AreaCase {
  const char* text;
  glomby::AreaKind kind;
  std::string name;
  std::optional<std::string> base_path;
  uint8_t mode;
  std::optional<std::string> alias;
  size_t links;
};

TEST(Areas, FieldsOfOneAreaLine) {
  const AreaCase cases[] = {
      {"SECHOI Comp.Lang.C /Msgs/CLangC _ ]\n", glomby::squish, "Comp.Lang.C", "/Msgs/CLangC", 2,
       "Comp.Lang.C", 0},
      {"Sechoi a /b _ ]\n", glomby::squish, "a", "/b", 2, "a", 0},
      {"pech a x _ ]\n", glomby::packets, "a", std::nullopt, 2, "a", 0},
      {"PECHOI a x _ ]\n", glomby::packets, "a", std::nullopt, 2, "a", 0},
      {"pechoi2 a x _ ]\n", glomby::packets, "a", std::nullopt, 2, "a", 0},
      {"SECHOI rec.humor /h REC.HUMOR ]\n", glomby::squish, "rec.humor", "/h", 2, "rec.humor", 0},
      {"SECHOI rec.humor /h rec.humor ]\n", glomby::squish, "rec.humor", "/h", 2, "rec.humor", 0},
      {"SECHOI rec.humor /h HUMOR ]\n", glomby::squish, "rec.humor", "/h", 2, "HUMOR", 0},
      // Text after "]" is ignored, addresses included.
      {"SECHOI a /b _ ] 2:1/2.0@x\n", glomby::squish, "a", "/b", 2, "a", 0},
      {"SECHOI a /b _ ]] more\n", glomby::squish, "a", "/b", 2, "a", 0},
      {"SECHOI a /b _ 2:1/2.0@x 2:1/3.0@x\n", glomby::squish, "a", "/b", 2, "a", 2},
      // The link text may stand on a later line.
      {"SECHOI a /b _\n\n; links follow\n   2:1/2.0@x\n", glomby::squish, "a", "/b", 2, "a", 1},
      // The file ends after the fields: an area without links.
      {"SECHOI a /b _", glomby::squish, "a", "/b", 2, "a", 0},
      // Not a gateway area: no alias word, the third field is the link text.
      {"AREAMODE 0\nSECHOI a /b 2:1/2.0@x\n", glomby::squish, "a", "/b", 0, std::nullopt, 1},
      {"AREAMODE 1\nPECHOI a x ]\n", glomby::packets, "a", std::nullopt, 1, std::nullopt, 0},
      {"areamode 5\nSECHOI a /b A ]\n", glomby::squish, "a", "/b", 5, "a", 0},
      {"areamode 4\nSECHOI a /b alias ]\n", glomby::squish, "a", "/b", 4, "alias", 0},
      // Tabs separate like blanks, in the fields and in the link list.
      {"SECHOI\ta\t/b\t_\t2:1/2@x\t2:1/3\n", glomby::squish, "a", "/b", 2, "a", 2},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = read_text(c.text);
    const auto& areas = result.config().areas;
    ASSERT_EQ(areas.size(), 1u);
    const Area& area = areas[0];
    EXPECT_EQ(area.kind, c.kind);
    EXPECT_EQ(area.name, c.name);
    EXPECT_EQ(area.base_path, c.base_path);
    EXPECT_EQ(area.mode, c.mode);
    EXPECT_EQ(area.alias, c.alias);
    EXPECT_EQ(area.imported, 0);
    EXPECT_EQ(area.links.size(), c.links);
  }
}

// A field missing from an area line makes the reader take the next line's
// words as fields: named as a problem of the area's line.
TEST(Areas, FieldsThatLookTakenFromTheNextLine) {
  struct Case {
    const char* text;
    std::vector<std::string> areas;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"SECHOI a /b _ ]\nSECHOI c /d c 2:1/2\n", {"a", "c"}, {}},
      {"SECHOI a /b _\n2:1/2\n", {"a"}, {}},
      {"SECHOI a\nSECHOI c /d _ ]\n", {"c"},
       {"1: area a: the line lacks its base path; area skipped"}},
      {"SECHOI a /b\nPECHOI c x _ ]\n", {"c"},
       {"1: area a: the line lacks its alias; area skipped"}},
      {"SECHOI a /b _\nSECHOI c /d _ ]\n", {"a", "c"},
       {"1: area a: the line ends without links or \"]\"; no links"}},
      {"SECHOI a /b ]\nSECHOI c /d _ ]\n", {"a", "c"},
       {"1: area a: alias \"]\" ends an area line; does the line lack a field?",
        "1: area a: the line ends without links or \"]\"; no links"}},
      {"SECHOI a /b 2:1/2.0\n", {"a"},
       {"1: area a: alias \"2:1/2.0\" is an address; does the line lack a field?"}},
      {"SECHOI\nSECHOI c /d _ ]\n", {"c"}, {"1: an area: the line lacks its group; area skipped"}},
      {"SECHOI a\n/b _ ]\n", {"a"},
       {"1: area a: base path \"/b\" is on line 2; does the line lack a field?",
        "1: area a: alias \"_\" is on line 2; does the line lack a field?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = read_text(c.text);
    std::vector<std::string> problems;
    for (const glomby::ConfigProblem& p : result.config().problems)
      problems.push_back(std::to_string(p.line) + ": " + p.text);
    EXPECT_EQ(problems, c.problems);
    std::vector<std::string> areas;
    for (const glomby::Area& area : result.config().areas) areas.push_back(area.name);
    EXPECT_EQ(areas, c.areas);
  }
}

TEST(Areas, WhatIsNoAreaKeyword) {
  for (const char* text : {"sechoi2 a /b _ ]\n", "xechoi a 1 _ ]\n", "echoi a /b _ ]\n",
                           "; SECHOI a /b _ ]\n"}) {
    SCOPED_TRACE(text);
    auto result = read_text(text);
    EXPECT_TRUE(result.config().areas.empty());
    EXPECT_EQ(result.console, "");
  }
}

TEST(Areas, OrderOfTheFileAndTheModeOfTheLinesAfterAreamode) {
  auto result = read_text(
      "SECHOI one /1 _ ]\n"
      "AREAMODE 0\n"
      "PECHOI two x ]\n"
      "SECHOI three /3 ]\n"
      "AREAMODE 2\n"
      "SECHOI four /4 _ ]\n");
  const auto& areas = result.config().areas;
  ASSERT_EQ(areas.size(), 4u);
  const std::vector<std::pair<std::string, uint8_t>> expected = {
      {"one", 2}, {"two", 0}, {"three", 0}, {"four", 2}};
  for (size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(areas[i].name, expected[i].first);
    EXPECT_EQ(areas[i].mode, expected[i].second);
  }
}

// Each area shows its name in 20 columns, its base path for a Squish area,
// then a carriage return, so that the next area overwrites it.
TEST(Areas, ConsoleDisplay) {
  auto result = read_text(
      "SECHOI comp.lang.c /msgs/clangc _ ]\n"
      "PECHOI alt.test x _ ]\n"
      "SECHOI a.newsgroup.name.longer.than.twenty /m _ ]\n");
  EXPECT_EQ(result.console,
            "comp.lang.c          /msgs/clangc\r"
            "alt.test             \r"
            "a.newsgroup.name.lon /m\r");
}

}  // namespace

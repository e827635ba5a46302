#include <gtest/gtest.h>

#include "base/string_table.h"

namespace linnet {
namespace {

TEST(LoadResString, GivesNoTextOutsideTheCache) {
  EXPECT_FALSE(loadResString(0).has_value());
  EXPECT_FALSE(loadResString(2001).has_value());
  EXPECT_FALSE(loadResString(-5).has_value());
}

TEST(LoadResString, MarksMissingIdsUndefined) {
  EXPECT_EQ(loadResString(1), "<undef str>");
  EXPECT_EQ(loadResString(2000), "<undef str>");
  EXPECT_EQ(loadResString(116), "<undef str>");
}

TEST(LoadResString, KnowsTheProgramTexts) {
  const std::pair<int, const char*> cases[] = {
      {2, "Are you sure you want to steal this call?"},
      {3, "No Response from IP address."},
      {4, "Music"},
      {5, "Held"},
      {6, "Out"},
      {7, "In"},
      {100, "Idle"},
      {101, "Ring"},
      {102, "Conn"},
      {103, "Disc"},
      {104, "Susp"},
      {105, "Susp"},
      {106, "Resu"},
      {107, "Dial"},
      {108, "Dial"},
      {109, "Dial"},
      {110, "Queu"},
      {111, "Park"},
      {112, "Held"},
      {113, "Dial"},
      {114, "??14"},
      {115, "??15"},
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(loadResString(id), text) << "id " << id;
    EXPECT_EQ(loadResString(id), text) << "id " << id << " from the cache";
  }
}

TEST(VersionText, ReadsMajorMinorAndBuild) { EXPECT_EQ(versionText(), "4.0 (5)"); }

}  // namespace
}  // namespace linnet

/*
 * Tests loadResString and the string table's language switch. Ids 0, 2001 and -5 give no value,
 * while ids 1 and 2000 and ids the table lacks give "<undef str>". Each text is read twice so that
 * the second read comes from the cache. The German fixture checks that choosing a language, and
 * switching back, both replace texts already cached. A contents test walks the English resource
 * array and demands a German text for every id.
 */
#include <gtest/gtest.h>

#include "base/string_resources.h"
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
    // The repeat read must give the same text once the first read has filled the cache.
    EXPECT_EQ(loadResString(id), text) << "id " << id << " from the cache";
  }
}

// The German table, chosen and then given up again: the English texts come back.
class GermanStringTable : public ::testing::Test {
 protected:
  void SetUp() override { SetStringTableLanguage(StringTableLanguage::German); }
  // Restores English so that later tests in the same process see the default table.
  void TearDown() override { SetStringTableLanguage(StringTableLanguage::English); }
};

TEST_F(GermanStringTable, GivesGermanTextsAsWindows1252) {
  const std::pair<int, const char*> cases[] = {
      {2,
       "M\xF6"
       "chten Sie diesen Anruf wirklich \xFC"
       "bernehmen?"},
      {3, "Keine Antwort von der IP-Adresse."},
      {4, "Musik"},
      {6, "Ab"},
      {7, "An"},
      {101, "Ruf"},
      {102, "Verb"},
      {114, "??14"},
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(loadResString(id), text) << "id " << id;
    EXPECT_EQ(loadResString(id), text) << "id " << id << " from the cache";
  }
  EXPECT_EQ(loadResString(116), "<undef str>");
  EXPECT_FALSE(loadResString(2001).has_value());
}

TEST_F(GermanStringTable, SwitchingBackEmptiesTheCache) {
  EXPECT_EQ(loadResString(102), "Verb");
  SetStringTableLanguage(StringTableLanguage::English);
  // 102 was cached in German just above, so getting the English text shows the switch emptied the
  // cache.
  EXPECT_EQ(loadResString(102), "Conn");
  EXPECT_EQ(loadResString(2), "Are you sure you want to steal this call?");
}

// A text added to the English table needs its German text as well.
TEST(GermanStringTableContents, TranslatesEveryEnglishId) {
  for (int i = 0; i < kStringResourceCount; ++i) {
    bool found = false;
    for (int k = 0; k < kGermanStringResourceCount; ++k) {
      // An entry with the right id but an empty text counts as untranslated.
      if (kGermanStringResources[k].id == kStringResources[i].id &&
          kGermanStringResources[k].text[0] != '\0') {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no German text for id " << kStringResources[i].id << " ("
                       << kStringResources[i].text << ") in resources/strings/strings_de.txt";
  }
}

TEST(VersionText, ReadsMajorMinorAndBuild) { EXPECT_EQ(versionText(), "4.0 (5)"); }

}  // namespace
}  // namespace linnet

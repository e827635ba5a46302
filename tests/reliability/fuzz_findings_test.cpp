#include <gtest/gtest.h>

#include <string>

#include "platform/registry/regedit_file.h"

// The inputs the fuzzers found faults with, kept as plain tests of the fixed
// behaviour. Each names its fuzz target in fuzz/.
namespace linnet {
namespace {

// regedit_fuzz: a value of a type written as hex(b) (any type from 10 up)
// came back from a save as hex(11), which reads as type 17.
TEST(FuzzFindings, HiveValueTypesAboveNineSurviveASave) {
  const std::string text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
      "\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n\"big\"=hex(7fffffff):ff\r\n";
  Hive hive;
  int line = 0;
  std::string error;
  ASSERT_TRUE(ParseRegeditText(text, "HKEY_LOCAL_MACHINE", hive, line, error)) << error;
  const std::string saved = FormatRegeditText(hive, "HKEY_LOCAL_MACHINE");
  EXPECT_NE(saved.find("\"q\"=hex(b):01,02,03,04,05,06,07,08\n"), std::string::npos) << saved;
  Hive again;
  ASSERT_TRUE(ParseRegeditText(saved, "HKEY_LOCAL_MACHINE", again, line, error)) << error;
  const HiveKey* key = again.FindKey("Software\\Other");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->FindValue("q"), nullptr);
  EXPECT_EQ(key->FindValue("q")->type, 11u);
  ASSERT_NE(key->FindValue("big"), nullptr);
  EXPECT_EQ(key->FindValue("big")->type, 0x7fffffffu);
}

}  // namespace
}  // namespace linnet

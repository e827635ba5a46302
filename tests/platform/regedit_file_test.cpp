// The REGEDIT4 reader on large and hostile texts: every value of a key of many
// values is found by its folded name, long byte lists continue over many lines,
// and what would cost memory out of proportion is refused with its line.
#include "platform/registry/regedit_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linnet {
namespace {

constexpr const char* kHive = "HKEY_LOCAL_MACHINE";

struct Parsed {
  bool ok = false;
  Hive hive;
  int line = 0;
  std::string error;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  parsed.ok = ParseRegeditText(text, kHive, parsed.hive, parsed.line, parsed.error);
  return parsed;
}

TEST(RegeditFile, AKeyOfManyValuesKeepsEveryValueItsOrderAndItsFirstSpelling) {
  constexpr int kValues = 20000;
  std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Many]\n";
  for (int i = 0; i < kValues; ++i) text += "\"Value" + std::to_string(i) + "\"=\"first\"\n";
  // The same names again in another case: the data changes, the spelling stays.
  for (int i = 0; i < kValues; i += 2) text += "\"VALUE" + std::to_string(i) + "\"=\"second\"\n";
  const Parsed parsed = Parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.line << ": " << parsed.error;
  const HiveKey* key = parsed.hive.FindKey("software\\many");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->Values().size(), static_cast<size_t>(kValues));
  for (int i = 0; i < kValues; ++i) {
    const HiveValue& value = key->Values()[static_cast<size_t>(i)];
    ASSERT_EQ(value.name, "Value" + std::to_string(i));
    const std::string data(value.data.begin(), value.data.end());
    ASSERT_EQ(data, i % 2 == 0 ? "second" : "first") << i;
    ASSERT_EQ(key->FindValue("vALUE" + std::to_string(i)), &value);
  }
  EXPECT_EQ(key->FindValue("Value" + std::to_string(kValues)), nullptr);
  // And the same hive comes back from its own text.
  const Parsed again = Parse(FormatRegeditText(parsed.hive, kHive));
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(FormatRegeditText(again.hive, kHive), FormatRegeditText(parsed.hive, kHive));
}

TEST(RegeditFile, ALongByteListContinuesOverManyLines) {
  constexpr int kLines = 20000;
  std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"blob\"=hex:00";
  for (int i = 1; i <= kLines; ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02x", i % 256);
    text += ",\\\r\n  ";
    text += byte;
  }
  text += "\n\"after\"=\"x\"\n";
  const Parsed parsed = Parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.line << ": " << parsed.error;
  const HiveValue* blob = parsed.hive.FindKey("Software")->FindValue("blob");
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(blob->data.size(), static_cast<size_t>(kLines + 1));
  for (int i = 0; i <= kLines; ++i) ASSERT_EQ(blob->data[static_cast<size_t>(i)], i % 256);
  EXPECT_NE(parsed.hive.FindKey("Software")->FindValue("after"), nullptr);
}

TEST(RegeditFile, WhatWouldTakeMemoryOutOfProportionIsRefused) {
  auto keys = [](size_t count) {
    std::string text = "REGEDIT4\n";
    for (size_t i = 0; i < count; ++i) text += "[HKEY_LOCAL_MACHINE\\k" + std::to_string(i) + "]\n";
    return text;
  };
  auto values = [](size_t count) {
    std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\k]\n";
    for (size_t i = 0; i < count; ++i) text += "\"" + std::to_string(i) + "\"=\"\"\n";
    return text;
  };
  auto path = [](size_t length) {
    std::string name;
    while (name.size() + 2 <= length) name += "\\a";
    if (name.size() < length) name += "b";
    return "REGEDIT4\n[HKEY_LOCAL_MACHINE" + name + "]\n";
  };
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int line;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"keys at the bound", keys(kMaxHiveKeys), true, 0, ""},
      {"one key more", keys(kMaxHiveKeys + 1), false, static_cast<int>(kMaxHiveKeys) + 2,
       "more than 65536 keys"},
      {"values at the bound", values(kMaxHiveValues), true, 0, ""},
      {"one value more", values(kMaxHiveValues + 1), false, static_cast<int>(kMaxHiveValues) + 3,
       "more than 262144 values"},
      // "\a\a...": every segment is a key of its own, each holding its whole path.
      {"a path at the bound", path(kMaxHiveKeyPath + 1), true, 0, ""},
      {"a path one longer", path(kMaxHiveKeyPath + 2), false, 2,
       "a key name longer than 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.ok, c.ok);
    if (c.ok) continue;
    EXPECT_EQ(parsed.line, c.line);
    EXPECT_EQ(parsed.error, c.error);
  }
}

}  // namespace
}  // namespace linnet

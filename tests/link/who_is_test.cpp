/*
 * Checks three pieces of code. The first is the parser that fills a WhoIsID record from one
 * key="value" reply line. The second is the table that maps a system type to a family number, and
 * the third is the caption built from the system name. The parser tests pin down where parsing
 * stops: at the line end, the given length, two blanks, an unknown key, a value too long for its
 * 32-character field, or a NUL. The family tests show prefix matching that ignores case, and when
 * the current family is kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "link/system_family.h"
#include "link/who_is_id.h"

namespace linnet {
namespace {

WhoIsID Parse(const std::string& line) {
  WhoIsID id;
  ParseWhoIsLine(id, line.data(), line.size());
  return id;
}

// Takes the field as a fixed-size array, so text can be read from a field filled to its last byte.
std::string Text(const char (&field)[kWhoIsFieldSize]) { return WhoIsID::Text(field); }

const std::string kReply =
    "mac=\"00:11:22:33:44:55\" ipa=\"192.168.42.1\" type=\"TORRENT SUITE\" "
    "class=\"pbx\" icon=\"pbx.ico\" ver=\"7.2\" name=\"Front Desk\"\r\n";

TEST(WhoIsLine, ReadsAllSevenKeys) {
  const WhoIsID id = Parse(kReply);
  EXPECT_EQ(Text(id.mac), "00:11:22:33:44:55");
  EXPECT_EQ(Text(id.ipa), "192.168.42.1");
  EXPECT_EQ(Text(id.type), "TORRENT SUITE");
  EXPECT_EQ(Text(id.class_), "pbx");
  EXPECT_EQ(Text(id.icon), "pbx.ico");
  EXPECT_EQ(Text(id.ver), "7.2");
  EXPECT_EQ(Text(id.name), "Front Desk");
}

TEST(WhoIsLine, KeysInAnyCaseAndAnyOrder) {
  const WhoIsID id = Parse("mac=\"m\" NAME=\"Lobby\" Type=\"qx 106\" IPA=\"1.2.3.4\"\r\n");
  EXPECT_EQ(Text(id.name), "Lobby");
  EXPECT_EQ(Text(id.type), "qx 106");
  EXPECT_EQ(Text(id.ipa), "1.2.3.4");
}

TEST(WhoIsLine, ThirtyTwoCharactersFitAndThirtyThreeEndTheParse) {
  const std::string v32(32, 'n');
  const WhoIsID whole = Parse("mac=\"m\" name=\"" + v32 + "\" ver=\"1\"\r\n");
  EXPECT_EQ(Text(whole.name), v32);
  // The record's end member stays 0, so a 32-character value wrote nothing outside its field.
  EXPECT_EQ(whole.end, 0);
  EXPECT_EQ(Text(whole.ver), "1");  // the parse went on after the closing quote

  const WhoIsID cut = Parse("mac=\"m\" name=\"" + v32 + "X\" ver=\"1\"\r\n");
  EXPECT_EQ(Text(cut.name), v32);
  EXPECT_EQ(Text(cut.ver), "");           // the 33rd character was skipped as the quote: parse over
  EXPECT_EQ(std::strlen(cut.name), 32u);  // never runs past the record
}

TEST(WhoIsLine, TwoBlanksOrAnUnknownKeyEndTheParse) {
  // The double blank before name ends the parse, and the type read earlier is kept.
  const WhoIsID blanks = Parse("mac=\"m\" type=\"QX 101\"  name=\"x\"\r\n");
  EXPECT_EQ(Text(blanks.type), "QX 101");
  EXPECT_EQ(Text(blanks.name), "");

  // colour is not a known key, so the parse stops there and the mac read before it stays.
  const WhoIsID unknown = Parse("mac=\"m\" colour=\"red\" name=\"x\"\r\n");
  EXPECT_EQ(Text(unknown.mac), "m");
  EXPECT_EQ(Text(unknown.name), "");
}

TEST(WhoIsLine, KeyGivenTwiceOverwritesWithoutClearing) {
  const WhoIsID id = Parse("mac=\"m\" name=\"Reception\" name=\"Bar\"\r\n");
  // The second value is written over the first without clearing it: "Bar" replaces the first three
  // letters of "Reception", leaving "Bareption".
  EXPECT_EQ(Text(id.name), "Bareption");
}

TEST(WhoIsLine, StopsAtTheLineEndAndNeverReadsPastTheText) {
  // The next line is not part of this one.
  const WhoIsID id = Parse("mac=\"m\"\r\nname=\"next\"\r\n");
  EXPECT_EQ(Text(id.name), "");

  // Cut inside a value, inside a key, after a blank: only the given bytes are
  // read (the rest of the string is there but outside the length).
  const std::string line = "mac=\"abcdef\" name=\"Desk\"\r\n";
  WhoIsID cut;
  // 8 bytes end inside the mac value after "abc", and the value is kept as far as it got.
  ParseWhoIsLine(cut, line.data(), 8);
  EXPECT_EQ(Text(cut.mac), "abc");
  // 16 bytes end inside the key "nam", so no name is stored.
  ParseWhoIsLine(cut, line.data(), 16);
  EXPECT_EQ(Text(cut.mac), "abcdef");
  EXPECT_EQ(Text(cut.name), "");
  // 13 bytes end just after the blank that follows the mac value.
  ParseWhoIsLine(cut, line.data(), 13);
  EXPECT_EQ(Text(cut.mac), "abcdef");

  // An absent or empty line leaves the record clear.
  ParseWhoIsLine(cut, nullptr, 10);
  EXPECT_EQ(Text(cut.mac), "");
  ParseWhoIsLine(cut, line.data(), 0);
  EXPECT_EQ(Text(cut.mac), "");
}

TEST(WhoIsLine, ValueEndingAtANulEndsTheParse) {
  // The NUL stands where the closing quote after "ab" belongs, so the parse ends before name.
  const std::string line("mac=\"ab\0name=\"x\"\r\n", 18);
  const WhoIsID id = Parse(line);
  EXPECT_EQ(Text(id.mac), "ab");
  EXPECT_EQ(Text(id.name), "");
}

int Family(const std::string& type, int current = 0) {
  WhoIsID id;
  // At most kWhoIsFieldSize bytes are copied, the same bound the classifier reads to.
  std::memcpy(id.type, type.data(), std::min(type.size(), kWhoIsFieldSize));
  return ClassifySystemFamily(id.type, current);
}

// "STARLING" and "QX 10" match nothing and keep family 0, so a type that is only the start of a
// listed name does not match. Extra trailing characters after a match, as in "QX 1012", do not
// matter.
TEST(ModelTable, FamiliesByCaseInsensitivePrefix) {
  struct Case {
    const char* type;
    int family;
  } cases[] = {
      {"starling prime", 1}, {"STARLING PRIME 2", 1},
      {"Starling Prime", 1}, {"STARLING", 0},
      {"TORRENT SUITE", 2},  {"torrent depot x", 3},
      {"Conduit HX-4", 3},   {"QX 1012", 2},
      {"QX 106B", 3},        {"compact unit", 2},
      {"QX 103", 2},         {"QX 112", 3},
      {"QX 10", 0},          {"", 0},
      {"LEGACYTX", 2},       {"legacytx 9", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(Family(c.type), c.family);
  }
}

TEST(ModelTable, UnlistedModelKeepsTheFamilyAndLegacyOnlyFillsAGap) {
  // The second argument is the current family. An unlisted type returns it unchanged, and LEGACYTX
  // gives family 2 only when the current family is 0.
  EXPECT_EQ(Family("UNKNOWN BOX", 3), 3);
  EXPECT_EQ(Family("LEGACYTX", 3), 3);
  EXPECT_EQ(Family("LEGACYTX", 1), 1);
  EXPECT_EQ(Family("LEGACYTX", 0), 2);
  EXPECT_EQ(Family("QX 112", 1), 3);  // a listed model always decides
}

TEST(ModelTable, TypeOfThirtyTwoCharactersIsReadNoFurther) {
  WhoIsID id;
  // The field is filled to its last byte with no terminating zero, yet "QX 101" still yields
  // family 2, so reading stops at the field's end.
  std::memset(id.type, 'Q', kWhoIsFieldSize);
  std::memcpy(id.type, "QX 101", 6);
  EXPECT_EQ(ClassifySystemFamily(id.type, 0), 2);
}

TEST(SystemCaption, TitleAndNameInBrackets) {
  // The caption is the title, a blank, and the name in square brackets; a 32-character name is
  // kept whole.
  EXPECT_EQ(SystemCaption("Linnet", Parse(kReply)), "Linnet [Front Desk]");
  const WhoIsID longName = Parse("name=\"" + std::string(32, 'N') + "\"\r\n");
  EXPECT_EQ(SystemCaption("Linnet", longName), "Linnet [" + std::string(32, 'N') + "]");
}

}  // namespace
}  // namespace linnet

/*
 * Tests the QString-based Windows-1252 codec. DecodeWindows1252 turns each byte into exactly one
 * UTF-16 unit, EncodeWindows1252 reverses it for all 256 bytes, and a character with no byte in
 * the code page encodes as '?'.
 */
#include "base/qt_windows_1252.h"

#include <gtest/gtest.h>

namespace linnet {
namespace {

struct ByteCase {
  unsigned char byte;
  char16_t character;
};

TEST(Windows1252, DecodesEachByteToItsCharacter) {
  const ByteCase cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
      {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x93, 0x201C}, {0x9D, 0x009D}, {0x9F, 0x0178},
      {0xA0, 0x00A0}, {0xBB, 0x00BB}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const ByteCase& c : cases) {
    const std::string bytes(1, static_cast<char>(c.byte));
    const QString text = DecodeWindows1252(bytes);
    // ASSERT ends this byte's case before at(0) could index an empty text.
    ASSERT_EQ(text.size(), 1) << "byte " << int(c.byte);
    EXPECT_EQ(text.at(0).unicode(), c.character) << "byte " << int(c.byte);
  }
}

TEST(Windows1252, KeepsEmbeddedZerosAndRoundTripsEveryByte) {
  std::string all;
  // All 256 bytes, NUL included, so a decode that stopped at the first zero would give fewer than
  // 256 characters.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const QString text = DecodeWindows1252(all);
  EXPECT_EQ(text.size(), 256);
  EXPECT_EQ(EncodeWindows1252(text), all);
}

TEST(Windows1252, EncodesUnrepresentableCharactersAsQuestionMarks) {
  EXPECT_EQ(EncodeWindows1252(QStringLiteral("Sales \u00BB Reception")), "Sales \xBB Reception");
  // Each unrepresentable character becomes one '?', and the rest of the text still encodes
  // normally.
  EXPECT_EQ(EncodeWindows1252(QStringLiteral("\u4E2D\u20AC")), "?\x80");
}

}  // namespace
}  // namespace linnet

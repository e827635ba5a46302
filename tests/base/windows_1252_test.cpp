/*
 * Tests the Qt-free Windows-1252 helpers. Windows1252CodePoint maps one byte to a Unicode code
 * point, Windows1252ToUtf8 converts a whole byte string through it, and AppendUtf8 writes one code
 * point as UTF-8. Each row of the case table pairs a byte with its expected code point and UTF-8
 * bytes, so every listed byte checks both the mapping and the encoding.
 */
#include "base/windows_1252.h"

#include <gtest/gtest.h>

#include <string>

namespace linnet {
namespace {

// One table row: the input byte, the code point it must map to, and that code point's UTF-8 as a C
// string.
struct Case {
  unsigned char byte;
  char32_t codePoint;
  const char* utf8;
};

// The positions that differ from Latin-1, the undefined ones (kept as the
// C1 control of the same value), and the edges of the plain ranges.
const Case kCases[] = {
    {0x00, 0x0000, "\x00"},         {0x41, 0x0041, "A"},
    {0x7F, 0x007F, "\x7F"},         {0x80, 0x20AC, "\xE2\x82\xAC"},
    {0x81, 0x0081, "\xC2\x81"},     {0x82, 0x201A, "\xE2\x80\x9A"},
    {0x83, 0x0192, "\xC6\x92"},     {0x84, 0x201E, "\xE2\x80\x9E"},
    {0x85, 0x2026, "\xE2\x80\xA6"}, {0x86, 0x2020, "\xE2\x80\xA0"},
    {0x87, 0x2021, "\xE2\x80\xA1"}, {0x88, 0x02C6, "\xCB\x86"},
    {0x89, 0x2030, "\xE2\x80\xB0"}, {0x8A, 0x0160, "\xC5\xA0"},
    {0x8B, 0x2039, "\xE2\x80\xB9"}, {0x8C, 0x0152, "\xC5\x92"},
    {0x8D, 0x008D, "\xC2\x8D"},     {0x8E, 0x017D, "\xC5\xBD"},
    {0x8F, 0x008F, "\xC2\x8F"},     {0x90, 0x0090, "\xC2\x90"},
    {0x91, 0x2018, "\xE2\x80\x98"}, {0x92, 0x2019, "\xE2\x80\x99"},
    {0x93, 0x201C, "\xE2\x80\x9C"}, {0x94, 0x201D, "\xE2\x80\x9D"},
    {0x95, 0x2022, "\xE2\x80\xA2"}, {0x96, 0x2013, "\xE2\x80\x93"},
    {0x97, 0x2014, "\xE2\x80\x94"}, {0x98, 0x02DC, "\xCB\x9C"},
    {0x99, 0x2122, "\xE2\x84\xA2"}, {0x9A, 0x0161, "\xC5\xA1"},
    {0x9B, 0x203A, "\xE2\x80\xBA"}, {0x9C, 0x0153, "\xC5\x93"},
    {0x9D, 0x009D, "\xC2\x9D"},     {0x9E, 0x017E, "\xC5\xBE"},
    {0x9F, 0x0178, "\xC5\xB8"},     {0xA0, 0x00A0, "\xC2\xA0"},
    {0xBB, 0x00BB, "\xC2\xBB"},     {0xE9, 0x00E9, "\xC3\xA9"},
    {0xFF, 0x00FF, "\xC3\xBF"},
};

TEST(Windows1252Test, EveryListedByteDecodesToItsCharacter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int(c.byte));
    EXPECT_EQ(Windows1252CodePoint(c.byte), c.codePoint);
    // The utf8 text for byte 0 reads as empty when taken as a C string, so the expected output is
    // built as one NUL byte instead.
    const std::string expected = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
    EXPECT_EQ(Windows1252ToUtf8(std::string(1, static_cast<char>(c.byte))), expected);
  }
}

TEST(Windows1252Test, LatinOneRangeMapsToItself) {
  // Every byte from 0xA0 up maps to itself, so the whole upper range is checked, not only the
  // listed samples.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    EXPECT_EQ(Windows1252CodePoint(static_cast<unsigned char>(byte)), char32_t(byte));
  }
}

TEST(Windows1252Test, WholeTextsKeepTheirOrder) {
  EXPECT_EQ(Windows1252ToUtf8("Sales \xBB Reception"), "Sales \xC2\xBB Reception");
  EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 \x80"
                              "5 \x93ok\x94"),
            "Caf\xC3\xA9 \xE2\x82\xAC"
            "5 \xE2\x80\x9Cok\xE2\x80\x9D");
  // Empty input gives empty output.
  EXPECT_EQ(Windows1252ToUtf8(""), "");
}

TEST(Windows1252Test, AppendUtf8CoversEveryLength) {
  std::string out;
  AppendUtf8(out, U'A');
  AppendUtf8(out, 0x00E9);
  AppendUtf8(out, 0x20AC);
  // One code point each for the one-, two-, three- and four-byte UTF-8 forms, appended in order to
  // a single string.
  AppendUtf8(out, 0x1F4DE);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9E");
}

}  // namespace
}  // namespace linnet

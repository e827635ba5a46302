/*
 * Tests CallLineReader, a cursor over one CALL line in a byte buffer. Each test wraps its text in
 * an ExactBuffer, so a read past the given size trips AddressSanitizer. A line ends at the size
 * given, at the first LF (a CR before it still belongs to the line) or at the first NUL, whichever
 * comes first. ReadNumber behaves like strtoul with base 0, clamped to 32 bits. ReadText copies
 * bytes up to a stop character into a CallText that keeps at most 511 of them, and Skip stops at
 * the line end.
 */
#include "calls/call_line_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "calls/call_line_builder.h"
#include "calls/call_text.h"

namespace linnet {
namespace {

using testing::ExactBuffer;

struct NumberCase {
  const char* text;
  uint32_t value;
  size_t consumed;  // cursor position after the read
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Each case gives the value and the cursor position after the read.
TEST_P(ReadNumberTest, ReadsLikeStrtoulWithAutomaticRadix) {
  const NumberCase& c = GetParam();
  ExactBuffer buffer(c.text);
  CallLineReader reader(buffer.Data(), buffer.Size());
  EXPECT_EQ(reader.ReadNumber(), c.value) << '"' << c.text << '"';
  EXPECT_EQ(reader.Position(), c.consumed) << '"' << c.text << '"';
}

// A leading 0 means octal, so "08" reads only the 0 and stops at the 8. "0x" with no hex digit
// after it reads the 0 alone. Values above 4294967295 saturate to it, and a minus sign negates
// modulo 2^32, so "-1" gives 4294967295 and "-0x10" gives 4294967280.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadNumberTest,
    ::testing::Values(NumberCase{"42 rest", 42, 2}, NumberCase{"  \t42", 42, 5},
                      NumberCase{"+7", 7, 2}, NumberCase{"010", 8, 3}, NumberCase{"0777", 511, 4},
                      NumberCase{"08", 0, 1}, NumberCase{"09x", 0, 1}, NumberCase{"0", 0, 1},
                      NumberCase{"0x1F", 31, 4}, NumberCase{"0X1fz", 31, 4},
                      NumberCase{"0xg", 0, 1}, NumberCase{"0x", 0, 1}, NumberCase{"0X ", 0, 1},
                      NumberCase{"1a", 1, 1}, NumberCase{"4294967295", 4294967295u, 10},
                      NumberCase{"4294967296", 4294967295u, 10},
                      NumberCase{"0x100000000", 4294967295u, 11},
                      NumberCase{"99999999999999999999999", 4294967295u, 23},
                      NumberCase{"-1", 4294967295u, 2}, NumberCase{"-0x10", 4294967280u, 5},
                      NumberCase{"-4294967295", 1, 11}, NumberCase{"-4294967296", 4294967295u, 11},
                      // No digit: 0, and the cursor stays before the white space and sign.
                      NumberCase{"abc", 0, 0}, NumberCase{"   x", 0, 0}, NumberCase{"-", 0, 0},
                      NumberCase{" +x", 0, 0}, NumberCase{"", 0, 0}, NumberCase{"=5", 0, 0}));

TEST(CallLineReaderTest, NumberStopsAtTheEndOfTheBytes) {
  ExactBuffer buffer("12345");
  // The reader is told the line has 3 bytes, so it stops after "123" though the buffer holds 5,
  // and Skip cannot move beyond position 3.
  CallLineReader reader(buffer.Data(), 3);
  EXPECT_EQ(reader.ReadNumber(), 123u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadNumber(), 0u);
  reader.Skip(5);
  EXPECT_EQ(reader.Position(), 3u);
}

TEST(CallLineReaderTest, LineEndsAtTheFirstLineFeedAndCarriageReturnBelongsToIt) {
  ExactBuffer buffer("12\r\n34");
  CallLineReader reader(buffer.Data(), buffer.Size());
  // The LF is excluded and the CR before it is kept: "12\r" is 3 bytes.
  EXPECT_EQ(reader.LineLength(), 3u);
  EXPECT_EQ(reader.ReadNumber(), 12u);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.Peek(), '\r');
  // White space skipping does not cross into the next line.
  EXPECT_EQ(reader.ReadNumber(), 0u);
  // The failed read leaves the cursor on the CR.
  EXPECT_EQ(reader.Position(), 2u);
  reader.Skip(100);
  EXPECT_TRUE(reader.AtEnd());
  // Skip clamps at the line length, 3, not at the buffer's 6 bytes.
  EXPECT_EQ(reader.Position(), 3u);
}

// A line ends at its first NUL as at its first LF, whether it came alone in
// an event frame or among the lines of a file transfer.
TEST(CallLineReaderTest, LineEndsAtTheFirstNul) {
  // The explicit length keeps the bytes after the embedded NUL, which a C-string constructor would
  // drop.
  const std::string bytes("12 ab\0cd)\n34", 13);
  ExactBuffer buffer(bytes);
  CallLineReader reader(buffer.Data(), buffer.Size());
  EXPECT_EQ(reader.LineLength(), 5u);
  EXPECT_EQ(reader.ReadNumber(), 12u);
  reader.Skip(1);
  CallText text;
  // The ')' lies past the NUL, so the text stops at the line end after "ab".
  reader.ReadText(')', text);
  EXPECT_EQ(text.View(), "ab");
  EXPECT_TRUE(reader.AtEnd());
  reader.Skip(10);
  EXPECT_EQ(reader.Position(), 5u);
}

TEST(CallLineReaderTest, HexPrefixAtTheEndOfTheLineReadsTheZeroOnly) {
  ExactBuffer buffer("0x\n1");
  CallLineReader reader(buffer.Data(), buffer.Size());
  EXPECT_EQ(reader.ReadNumber(), 0u);
  // A line feed, not a hex digit, follows the 'x', so only the 0 is consumed and the cursor is
  // left before the 'x'.
  EXPECT_EQ(reader.Position(), 1u);
}

TEST(CallLineReaderTest, TextStopsOnItsStopCharacterOrTheLineEnd) {
  ExactBuffer buffer("Sales\"rest");
  CallLineReader reader(buffer.Data(), buffer.Size());
  CallText text;
  reader.ReadText('"', text);
  EXPECT_EQ(text.View(), "Sales");
  EXPECT_EQ(reader.Peek(), '"');
  // At its stop character a text reads empty and the cursor stays.
  reader.ReadText('"', text);
  EXPECT_EQ(text.View(), "");
  EXPECT_EQ(reader.Position(), 5u);
  reader.Skip(1);
  reader.ReadText(')', text);
  EXPECT_EQ(text.View(), "rest");
  EXPECT_TRUE(reader.AtEnd());
  // At the line end ReadText gives an empty text.
  reader.ReadText(')', text);
  EXPECT_TRUE(text.Empty());
}

TEST(CallLineReaderTest, OverLongTextKeepsItsFirst511BytesAndTheCursorReachesTheStop) {
  std::string head(511, 'a');
  // 511 'a's, then 300 'b's that must be skipped rather than kept.
  ExactBuffer buffer(head + std::string(300, 'b') + "]7");
  CallLineReader reader(buffer.Data(), buffer.Size());
  CallText text;
  reader.ReadText(']', text);
  EXPECT_EQ(text.Size(), 511u);
  EXPECT_EQ(text.View(), head);
  EXPECT_EQ(text.CStr()[511], '\0');
  reader.Skip(1);
  // The cursor skipped the 300 extra bytes up to ']', so the 7 after it is still read.
  EXPECT_EQ(reader.ReadNumber(), 7u);
}

TEST(CallLineReaderTest, LooksAtNeedsTheWholeTextBeforeTheLineEnd) {
  ExactBuffer buffer("Delete");
  CallLineReader reader(buffer.Data(), buffer.Size());
  // LooksAt fails when the compared text would run past the line end, and it compares
  // case-sensitively.
  EXPECT_FALSE(reader.LooksAt("Deleted", 7));
  EXPECT_TRUE(reader.LooksAt("Delete", 6));
  EXPECT_FALSE(reader.LooksAt("delete", 6));
}

}  // namespace
}  // namespace linnet

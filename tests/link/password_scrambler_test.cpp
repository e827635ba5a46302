#include <gtest/gtest.h>

#include <random>
#include <string>

#include "link/password_scrambler.h"

namespace linnet {
namespace {

std::string Scramble(std::string text) {
  ScramblePassword(text.data());
  return std::string(text.c_str());
}

std::string Unscramble(std::string text) {
  UnscramblePassword(text.data());
  return std::string(text.c_str());
}

TEST(PasswordScrambler, KnownTexts) {
  struct Case {
    std::string plain;
    std::string scrambled;
  } cases[] = {
      {"abc", "ppp"},
      {"zz", "('"},
      {"", ""},
      // k = 13 for the last byte: '~' (126) + 13 = 139, less 96 is 43 '+'.
      {"~", "+"},
      // ' ' (32) + 14 = 46 '.', then '!' (33) + 13 = 46.
      {" !", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Scramble(c.plain), c.scrambled);
    EXPECT_EQ(Unscramble(c.scrambled), c.plain);
  }
}

TEST(PasswordScrambler, WorksInPlaceAndKeepsTheTerminator) {
  char text[8] = "abc";
  text[4] = 'X';  // beyond the terminator: untouched
  ScramblePassword(text);
  EXPECT_STREQ(text, "ppp");
  EXPECT_EQ(text[4], 'X');
  ScramblePassword(nullptr);  // no text, nothing to do
}

TEST(PasswordScrambler, RoundTripsPrintableTextsUpToTwentyBytes) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> printable(32, 126);
  for (size_t length = 1; length <= 20; ++length) {
    for (int round = 0; round < 200; ++round) {
      std::string plain;
      for (size_t i = 0; i < length; ++i) plain += static_cast<char>(printable(random));
      const std::string once = Scramble(plain);
      ASSERT_EQ(once.size(), plain.size()) << plain;
      ASSERT_EQ(Unscramble(once), plain) << plain;
    }
  }
  // Every printable byte at every position of a 20-byte text.
  for (int c = 32; c <= 126; ++c) {
    const std::string plain(20, static_cast<char>(c));
    ASSERT_EQ(Unscramble(Scramble(plain)), plain) << c;
  }
}

TEST(PasswordScrambler, LongerTextsNeedNotComeBack) {
  // 21 bytes: the first byte has k = 33; '_' (95) + 33 = 128 wraps to 32 and
  // unscrambles to 255 - so the text does not come back.
  const std::string plain = "_" + std::string(20, 'a');
  EXPECT_NE(Unscramble(Scramble(plain)), plain);
}

TEST(PasswordScrambler, PrintableTextsGainAZeroOnlyFrom118Bytes) {
  // 'a' (97) meets a zero where its rest length r satisfies 97 + r + 12 = 256.
  EXPECT_EQ(Scramble(std::string(146, 'a')).size(), 146u);
  EXPECT_EQ(Scramble(std::string(147, 'a')).size(), 0u);
  EXPECT_EQ(Scramble(std::string(150, 'a')).size(), 3u);
  // '~' (126) is the first to do so, at 118 bytes.
  EXPECT_EQ(Scramble(std::string(117, '~')).size(), 117u);
  EXPECT_EQ(Scramble(std::string(118, '~')).size(), 0u);
}

}  // namespace
}  // namespace linnet

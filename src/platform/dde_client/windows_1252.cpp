/*
 * Converts between Windows-1252 bytes and QString one character at a time. Bytes 0x80..0x9F go
 * through kHighControls, and every other byte becomes the code point of the same value. Encoding
 * reverses this, writing '?' for each character that neither the table nor the one-byte ranges can
 * hold.
 */
#include "platform/dde_client/windows_1252.h"

namespace linnet {

namespace {

// Characters of the bytes 0x80..0x9F; the undefined ones keep their byte value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

QString decodeWindows1252(std::string_view bytes) {
  QString text;
  // Each byte yields exactly one QChar, so the reserved size is exact.
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) {
      text.append(QChar(kHighControls[b - 0x80]));
    } else {
      text.append(QChar(static_cast<char16_t>(b)));
    }
  }
  return text;
}

std::string encodeWindows1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      bytes.push_back(static_cast<char>(u));
      continue;
    }
    // A linear search of the 32 entries: U+00E9 never gets here and becomes byte 0xE9 above, while
    // a character found nowhere becomes '?'.
    char out = '?';
    for (int i = 0; i < 32; ++i) {
      if (kHighControls[i] == u) {
        out = static_cast<char>(0x80 + i);
        break;
      }
    }
    bytes.push_back(out);
  }
  return bytes;
}

}  // namespace linnet

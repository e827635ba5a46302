/*
 * Converts between Windows-1252 byte strings and QString one unit at a time, so the output has as
 * many units as the input in both directions. Decoding relies on each Windows-1252 code point
 * fitting in one UTF-16 unit. Encoding writes '?' for each unit that Windows1252Byte rejects, so a
 * surrogate pair becomes two '?'.
 */
#include "base/qt_windows_1252.h"

#include "base/windows_1252.h"

namespace linnet {

QString DecodeWindows1252(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    text.append(QChar(static_cast<char16_t>(Windows1252CodePoint(static_cast<unsigned char>(c)))));
  }
  return text;
}

QString DecodeWindows1252ForDisplay(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    text.append(
        QChar(static_cast<char16_t>(Windows1252DisplayCodePoint(static_cast<unsigned char>(c)))));
  }
  return text;
}

std::string EncodeWindows1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) {
    const int byte = Windows1252Byte(ch.unicode());
    bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace linnet

#pragma once

#include <QString>
#include <string>
#include <string_view>

// Conversion between the core's 8-bit ANSI texts (Windows-1252 bytes) and Qt's strings.
namespace linnet {

// Every byte maps to one character; 0x80..0x9F follow the Windows-1252 table (0xBB is "»"),
// the five bytes that table leaves undefined map to the control character of the same value.
QString DecodeWindows1252(std::string_view bytes);

// The same for showing in a title or a list: control characters become
// U+FFFD (see Windows1252DisplayCodePoint).
QString DecodeWindows1252ForDisplay(std::string_view bytes);

// Inverse of DecodeWindows1252; a character the code page cannot hold becomes '?'.
std::string EncodeWindows1252(const QString& text);

}  // namespace linnet

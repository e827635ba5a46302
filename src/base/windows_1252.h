#pragma once

#include <string>
#include <string_view>

// The system's texts are Windows-1252 bytes; the desktop and the terminal want
// Unicode. Every
// byte maps to one character: 0x00..0x7F and 0xA0..0xFF are the same code
// points, 0x80..0x9F follow the Windows-1252 table (0x80 is "€", 0xBB is "»"),
// and the five bytes that table leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the C1 control character of the same value, as the window's
// decoder does, so nothing the system sent is lost.
namespace linnet {

// The Unicode code point of one Windows-1252 byte.
char32_t Windows1252CodePoint(unsigned char byte);

// The character a byte is shown as on a screen: its code point, except that
// control characters (C0, DEL and C1, which include the five undefined
// bytes) become U+FFFD, so a system's text can never steer a terminal or
// break a title. For display only; the bytes themselves stay as they are.
char32_t Windows1252DisplayCodePoint(unsigned char byte);

// The byte that stands for a code point, or -1 when the code page has none.
int Windows1252Byte(char32_t codePoint);

// The whole text as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace linnet

/*
 * Turns the bytes of contact files and their fields into UTF-8 text. DecodeFileText strips a
 * byte-order mark and sends UTF-16 through DecodeUtf16. DecodeField trusts a declared charset only
 * as far as IsValidUtf8 confirms it, falling back to Windows-1252. CleanText and CutUtf8 then tidy
 * the resulting strings and limit their length.
 */
#include "phonebook/text_decoding.h"

#include "base/windows_1252.h"
#include "phonebook/ascii_text.h"

namespace linnet::phonebook {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

FileText DecodeUtf16(std::string_view bytes, bool bigEndian) {
  FileText result;
  result.wasUtf16 = true;
  // An odd byte count leaves half a code unit, so nothing is decoded.
  if (bytes.size() % 2 != 0) {
    result.error = "the UTF-16 text ends in the middle of a character";
    return result;
  }
  result.text.reserve(bytes.size());
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      const char32_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
      // A high surrogate needs a low one next; at the end of the text low is 0 and fails this
      // test.
      if (low < 0xDC00 || low > 0xDFFF) {
        result.error = "the UTF-16 text holds a broken character";
        return result;
      }
      // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      result.error = "the UTF-16 text holds a broken character";
      return result;
    }
    AppendUtf8(result.text, c);
  }
  return result;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t value = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      value = c & 0x07;
    } else {
      // Continuation bytes 0x80..0xBF and bytes from 0xF8 up cannot start a character.
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (!IsContinuation(next)) return false;
      value = value << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length: C0 80 decodes to 0, which is below 0x80, so that form is refused.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

FileText DecodeFileText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return FileText{std::string(bytes.substr(3)), false, {}};
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  // Without a byte-order mark the bytes are kept as they are, without checking that they are
  // UTF-8.
  return FileText{std::string(bytes), false, {}};
}

std::string DecodeField(std::string_view bytes, std::string_view charset) {
  if (EqualsNoCase(charset, "utf-8") || EqualsNoCase(charset, "utf8")) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);  // labelled UTF-8 but is not: keep every byte readable
  }
  for (std::string_view eightBit :
       {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "latin1", "us-ascii", "ascii"}) {
    if (EqualsNoCase(charset, eightBit)) return Windows1252ToUtf8(bytes);
  }
  // An unknown or empty charset is guessed: valid UTF-8 stays, and anything else is read as
  // Windows-1252.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::string CleanText(std::string_view utf8) {
  std::string clean;
  clean.reserve(utf8.size());
  bool blank = false;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == ' ') {
      // A blank is remembered only once text exists and is written only before the next kept byte,
      // so "  Anna\t\tBerg \n" becomes "Anna Berg".
      blank = !clean.empty();
      continue;
    }
    if (blank) clean.push_back(' ');
    blank = false;
    clean.push_back(c);
  }
  return clean;
}

std::string_view CutUtf8(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  size_t end = maxBytes;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(utf8[end]))) --end;
  return utf8.substr(0, end);
}

}  // namespace linnet::phonebook

#pragma once

#include <string>
#include <string_view>

// The character sets contact files come in. Everything the phonebook keeps is
// UTF-8; files and fields in other sets are converted on reading.
namespace linnet::phonebook {

bool IsValidUtf8(std::string_view bytes);

// A whole file as UTF-8: a byte-order mark picks UTF-8, UTF-16LE or UTF-16BE
// (the "Unicode" exports of some address books); without one the bytes are
// returned as they are, and the reader decides per field. `error` is set for
// UTF-16 with an odd length or a broken surrogate pair.
struct FileText {
  std::string text;
  bool wasUtf16 = false;
  std::string error;
};
FileText DecodeFileText(std::string_view bytes);

// One field in a named character set (a vCard CHARSET parameter): UTF-8,
// Windows-1252, ISO-8859-1 and US-ASCII (the last two read as Windows-1252, as
// browsers do, since exporters mislabel it so). Without a name, or with a name
// it does not know: valid UTF-8 as it is, anything else as Windows-1252.
std::string DecodeField(std::string_view bytes, std::string_view charset = {});

// Whitespace and control characters (a vCard's "\n" in a name) become single
// blanks; leading and trailing ones go. The phonebook's texts are one line.
std::string CleanText(std::string_view utf8);

// The text cut to at most `maxBytes` bytes without splitting a character.
std::string_view CutUtf8(std::string_view utf8, size_t maxBytes);

}  // namespace linnet::phonebook

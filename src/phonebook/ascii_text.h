#pragma once

#include <string>
#include <string_view>

// Case and blanks of the ASCII parts of texts: vCard property names, CSV
// column titles, region codes. Bytes above 0x7F (UTF-8) pass unchanged.
namespace linnet::phonebook {

char LowerAscii(char c);
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace linnet::phonebook

#pragma once

#include <ostream>

#include "phonebook/contact.h"

// Readable gtest output for the phonebook's plain structs.
namespace linnet::phonebook {

inline void PrintTo(const ReadWarning& warning, std::ostream* out) {
  *out << "{line " << warning.line << ": \"" << warning.text << "\"}";
}

inline void PrintTo(const ContactNumber& number, std::ostream* out) {
  *out << "{\"" << number.text << "\", \"" << number.label << "\"}";
}

}  // namespace linnet::phonebook

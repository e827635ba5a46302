#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "phonebook/contact.h"
#include "phonebook/contact_file.h"

// What the phonebook's tests share: readable output for its plain structs, a
// matcher of numbers and a reader that expects a good file of one kind.
namespace linnet::phonebook {

inline void PrintTo(const ReadWarning& warning, std::ostream* out) {
  *out << "{line " << warning.line << ": \"" << warning.text << "\"}";
}

inline void PrintTo(const ContactNumber& number, std::ostream* out) {
  *out << "{\"" << number.text << "\", \"" << number.label << "\"}";
}

MATCHER_P2(IsNumber, text, label, "") { return arg.text == text && arg.label == label; }

// Reads a file's bytes that must read, as the kind given.
inline ContactFileResult ReadGood(const std::string& bytes, ContactFileKind kind) {
  ContactFileResult result = ReadContacts(bytes);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.kind, kind);
  return result;
}

}  // namespace linnet::phonebook

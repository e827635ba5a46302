#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/contact.h"

// Reading contact files: vCard (2.1, 3.0, 4.0) and CSV exports of address
// books, told apart by their content. A file either reads (perhaps with some
// cards or rows left out, each with a warning) or fails as a whole with one
// clear error, so a caller can keep the last good contents of a file that is
// damaged or only half written.
namespace linnet::phonebook {

enum class ContactFileKind { Unknown, VCard, Csv };

struct ContactFileResult {
  bool ok = false;
  std::string error;  // when !ok: "line 12: …", without the file's name
  ContactFileKind kind = ContactFileKind::Unknown;
  std::vector<Contact> contacts;
  std::vector<ReadWarning> warnings;
};

// Files larger than this are refused rather than read into memory.
inline constexpr std::uintmax_t kMaxContactFileBytes = 256u << 20;

// The bytes of a file, vCard or CSV by content.
ContactFileResult ReadContacts(std::string_view bytes);

// Reads the file from disk; errors say what went wrong ("the file cannot be
// opened: No such file or directory", "the file is empty").
ContactFileResult ReadContactFile(const std::filesystem::path& file);

// The readers themselves, on text that DecodeFileText has seen; `utf16`: the
// file was UTF-16, so its fields are UTF-8 whatever their CHARSET says.
ContactFileResult ReadVCards(std::string_view text, bool utf16 = false);
ContactFileResult ReadCsv(std::string_view text);

}  // namespace linnet::phonebook

/*
 * Turns a contact file's bytes into contacts. ReadContactFile loads the file under a size bound.
 * ReadContacts decodes the text and refuses empty, binary or blank content. It then hands the text
 * to the vCard reader when it starts with BEGIN:VCARD after leading whitespace, and to the CSV
 * reader otherwise. Every refusal comes back as a result with ok false and one error text.
 */
#include "phonebook/contact_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "phonebook/ascii_text.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

ContactFileResult Failure(std::string error) {
  ContactFileResult result;
  result.error = std::move(error);
  return result;
}

bool StartsWithVCard(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return StartsWithNoCase(text, "BEGIN:VCARD");
}

}  // namespace

ContactFileResult ReadContacts(std::string_view bytes) {
  if (bytes.empty()) return Failure("the file is empty");
  FileText decoded = DecodeFileText(bytes);
  if (!decoded.error.empty()) return Failure(decoded.error);
  const std::string_view text = decoded.text;
  // Checked after decoding, so a UTF-16 file, whose raw bytes hold zeros, is judged on its decoded
  // text.
  if (text.find('\0') != std::string_view::npos) {
    return Failure("the file is not text (it holds NUL bytes)");
  }
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Failure("the file holds nothing but blank lines");
  }
  if (StartsWithVCard(text)) return ReadVCards(text, decoded.wasUtf16);
  return ReadCsv(text);
}

ContactFileResult ReadContactFile(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) return Failure("this is a folder, not a file");
  // When the size cannot be read, `error` stays set and the bound is checked instead while
  // reading, after each 64 KiB chunk.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > kMaxContactFileBytes) {
    return Failure("the file is too large for contacts (" + std::to_string(size >> 20) +
                   " MiB; at most " + std::to_string(kMaxContactFileBytes >> 20) + " MiB)");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure(std::string("the file cannot be opened: ") + std::strerror(errno));
  std::string bytes;
  // Reserving the known size avoids repeated growth while the chunks are appended.
  if (!error) bytes.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  // read fails on the last partial chunk but still sets gcount, so the second test keeps those
  // final bytes.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxContactFileBytes) return Failure("the file is too large for contacts");
  }
  if (in.bad()) return Failure(std::string("the file cannot be read: ") + std::strerror(errno));
  return ReadContacts(bytes);
}

}  // namespace linnet::phonebook

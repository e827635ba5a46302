/*
 * Parses incoming read requests and ACKs, and encodes DATA, ACK, error and read-request datagrams,
 * all with big-endian 16-bit opcodes and numbers; ClassifyFileName then turns a request's file
 * name into a who-is or call-list request.
 */
#include "tftp_packet.h"

#include <cstring>

namespace linnet::pbxsim {

namespace {

void PutShort(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Reads two bytes without any check, so callers test the length first.
uint16_t GetShort(const uint8_t* data) { return static_cast<uint16_t>((data[0] << 8) | data[1]); }

// A NUL-terminated text starting at `offset`; nothing when no NUL follows
// inside the datagram.
std::optional<std::string> TextAt(const uint8_t* data, size_t length, size_t* offset) {
  if (*offset >= length) return std::nullopt;
  const void* nul = std::memchr(data + *offset, 0, length - *offset);
  if (nul == nullptr) return std::nullopt;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
  std::string text(reinterpret_cast<const char*>(data + *offset), end - *offset);
  *offset = end + 1;
  return text;
}

}  // namespace

std::optional<ReadRequest> ParseReadRequest(const uint8_t* data, size_t length) {
  // The length check only makes the opcode readable; the NUL searches reject anything shorter than
  // a complete request.
  if (length < 4 || GetShort(data) != kOpReadRequest) return std::nullopt;
  size_t offset = 2;
  auto filename = TextAt(data, length, &offset);
  if (!filename || filename->empty()) return std::nullopt;
  auto mode = TextAt(data, length, &offset);
  // An empty mode is accepted, and the mode's value is never checked.
  if (!mode) return std::nullopt;
  return ReadRequest{*filename, *mode};
}

std::optional<uint16_t> ParseAck(const uint8_t* data, size_t length) {
  if (length < 4 || GetShort(data) != kOpAck) return std::nullopt;
  // Any bytes after the block number are ignored.
  return GetShort(data + 2);
}

std::vector<uint8_t> EncodeData(uint16_t block, std::string_view payload) {
  std::vector<uint8_t> out;
  out.reserve(4 + payload.size());
  PutShort(out, kOpData);
  PutShort(out, block);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> EncodeAck(uint16_t block) {
  std::vector<uint8_t> out;
  PutShort(out, kOpAck);
  PutShort(out, block);
  return out;
}

std::vector<uint8_t> EncodeError(uint16_t code, std::string_view message) {
  std::vector<uint8_t> out;
  PutShort(out, kOpError);
  PutShort(out, code);
  out.insert(out.end(), message.begin(), message.end());
  out.push_back(0);
  return out;
}

std::vector<uint8_t> EncodeReadRequest(std::string_view filename, std::string_view mode) {
  std::vector<uint8_t> out;
  PutShort(out, kOpReadRequest);
  out.insert(out.end(), filename.begin(), filename.end());
  out.push_back(0);
  out.insert(out.end(), mode.begin(), mode.end());
  out.push_back(0);
  return out;
}

FileRequest ClassifyFileName(std::string_view filename) {
  constexpr std::string_view kWhoIs = "mgsystem/who_is";
  constexpr std::string_view kCallList = "mgsystem/call_list/";
  FileRequest request;
  if (filename == kWhoIs) {
    request.kind = FileRequest::Kind::WhoIs;
  } else if (filename.substr(0, kCallList.size()) == kCallList) {
    const std::string_view rest = filename.substr(kCallList.size());
    const size_t slash = rest.rfind('/');
    // The last slash splits the rest, so "mgsystem/call_list/ab/c/7" yields password "ab/c" and
    // tag "7"; with no slash the kind stays Unknown, and either part may come out empty.
    if (slash != std::string_view::npos) {
      request.kind = FileRequest::Kind::CallList;
      request.scrambledPassword = std::string(rest.substr(0, slash));
      request.tag = std::string(rest.substr(slash + 1));
    }
  }
  return request;
}

}  // namespace linnet::pbxsim

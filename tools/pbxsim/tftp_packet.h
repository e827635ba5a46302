#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file-transfer packets the telephone system reads and writes: read
// requests and ACKs in, DATA blocks and errors out.
namespace linnet::pbxsim {

constexpr size_t kTftpBlockSize = 512;

enum TftpOpcode : uint16_t {
  kOpReadRequest = 1,
  kOpData = 3,
  kOpAck = 4,
  kOpError = 5,
};

struct ReadRequest {
  std::string filename;
  std::string mode;
};

// Opcode 1, a NUL-terminated file name and a NUL-terminated mode, all inside
// the datagram; anything else yields nothing.
std::optional<ReadRequest> ParseReadRequest(const uint8_t* data, size_t length);

// The block number of an ACK (opcode 4, at least 4 bytes); nothing otherwise.
std::optional<uint16_t> ParseAck(const uint8_t* data, size_t length);

std::vector<uint8_t> EncodeData(uint16_t block, std::string_view payload);
std::vector<uint8_t> EncodeAck(uint16_t block);
std::vector<uint8_t> EncodeError(uint16_t code, std::string_view message);
std::vector<uint8_t> EncodeReadRequest(std::string_view filename, std::string_view mode);

// What a read request asks for, decided from its file name.
struct FileRequest {
  enum class Kind { WhoIs, CallList, Unknown } kind = Kind::Unknown;
  std::string scrambledPassword;  // CallList only
  std::string tag;                // CallList only
};

// "mgsystem/who_is", or "mgsystem/call_list/<scrambled password>/<tag>". The
// scrambled password may itself contain '/', so the tag is what follows the
// last one.
FileRequest ClassifyFileName(std::string_view filename);

}  // namespace linnet::pbxsim

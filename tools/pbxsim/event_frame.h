#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Event-channel frames as the telephone system sees them: the client's login,
// keepalive and logout frames coming in, and the system's numbered frames
// going out.
namespace linnet::pbxsim {

enum FrameType : uint32_t {
  kFrameLoginAccepted = 1,  // status frame confirming a login (sequence 1)
  kFrameText = 2,           // carries a text line
  kFrameStatus = 3,         // keepalive answer and periodic sign of life
  kFrameLogout = 5,
  kFrameKeepAlive = 6,
  kFrameLogin = 7,
};

constexpr uint32_t kSubtypeTextLine = 162;

// One frame from a client: 4 zero bytes, type, a zero long, a zero byte, the
// payload length n and n payload bytes.
struct ClientFrame {
  uint32_t type = 0;
  std::string payload;
};

// Reads a client frame; nothing when it is shorter than its 14-byte header or
// than the payload length it announces.
std::optional<ClientFrame> ParseClientFrame(const uint8_t* data, size_t length);

// Builds a client frame (tests use it to play the program's side).
std::vector<uint8_t> EncodeClientFrame(uint32_t type, std::string_view payload);

// The counted field of an outgoing frame takes one of three forms; the
// simulator rotates through them so a client must decode all three.
enum class CountedForm { LongValue, Label, Empty };

struct SystemFrame {
  uint32_t sequence = 0;
  uint32_t type = 0;
  uint32_t subtype = 0;
  CountedForm form = CountedForm::Empty;
  std::string label;  // the counted field's text for CountedForm::Label (at most 254 bytes)
  std::string text;   // type 2 only
};

// sequence, type, subtype, a long, the counted field, two longs, and for
// type 2 two more longs and the text.
std::vector<uint8_t> EncodeSystemFrame(const SystemFrame& frame);

// Reads a system frame back (for tests and the monitor's checks); nothing when
// the datagram ends inside the fixed fields.
std::optional<SystemFrame> ParseSystemFrame(const uint8_t* data, size_t length);

}  // namespace linnet::pbxsim

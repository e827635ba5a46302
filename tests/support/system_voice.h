#pragma once

#include <cstdint>
#include <string>

#include "link/mgnic.h"
#include "support/system_packets.h"

// Speaks for the telephone system to a link that has no socket: event frames
// numbered in order (a login confirmation, text lines) and file transfers in
// DATA blocks, handed straight to the link's handlers. Each transfer comes
// from a data port of its own.
namespace linnet::testsupport {

class SystemVoice {
 public:
  void Frame(MgNIC& link, const Bytes& bytes);
  // A new session's first frame: confirms a login.
  void LogIn(MgNIC& link);
  // The next frame, carrying `text`.
  void Line(MgNIC& link, const std::string& text);
  void Transfer(MgNIC& link, const std::string& text);
  // Frames are numbered from 1 again after this (a new session).
  void Restart() { sequence = 0; }

  uint32_t sequence = 0;  // of the last frame sent
  uint16_t dataPort = NextDataPort();
};

}  // namespace linnet::testsupport

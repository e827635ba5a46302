/*
 * Feeds built frames and DATA blocks straight to a link's handlers, numbering each frame one above
 * the last sent.
 */
#include "support/system_voice.h"

namespace linnet::testsupport {

void SystemVoice::Frame(MgNIC& link, const Bytes& bytes) {
  link.HandleEventFrame(bytes.data(), static_cast<long>(bytes.size()));
}

void SystemVoice::LogIn(MgNIC& link) { Frame(link, PlainFrame(++sequence, 6)); }

void SystemVoice::Line(MgNIC& link, const std::string& text) {
  Frame(link, TextFrame(++sequence, text));
}

void SystemVoice::Transfer(MgNIC& link, const std::string& text) {
  for (const Bytes& bytes : DataBlocksFor(text)) {
    link.HandleDataPacket(bytes.data(), static_cast<long>(bytes.size()), dataPort);
  }
  // A fresh port, so the next transfer is not taken for this one's continuation.
  dataPort = NextDataPort();
}

}  // namespace linnet::testsupport

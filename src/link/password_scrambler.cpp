#include "link/password_scrambler.h"

#include <cstring>

namespace linnet {

// r is the length of the rest of the text from position i, measured before
// that rest is changed, so it is simply the original length minus i. A byte
// that becomes 0 shortens the text for later readers but not for this walk.

void ScramblePassword(char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    const unsigned k = static_cast<unsigned>((length - i + 12) % 256);
    unsigned v = (static_cast<unsigned char>(text[i]) + k) % 256;
    if (v >= 128) v -= 96;
    text[i] = static_cast<char>(static_cast<unsigned char>(v));
  }
}

void UnscramblePassword(char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    const unsigned k = static_cast<unsigned>((length - i + 12) % 256);
    unsigned v = (static_cast<unsigned char>(text[i]) + 256 - k) % 256;
    if (v < 32) v += 96;
    text[i] = static_cast<char>(static_cast<unsigned char>(v));
  }
}

}  // namespace linnet

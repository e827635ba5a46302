#include "calls/call_text.h"

#include <algorithm>
#include <cstring>

namespace linnet {

void CallText::Assign(std::string_view text) {
  // Longer texts keep their head: the part a list cell shows anyway.
  size_t length = std::min(text.size(), kMaxLength);
  if (length > 0) std::memcpy(data_, text.data(), length);
  data_[length] = '\0';
  size_ = static_cast<uint16_t>(length);
}

void CallText::Clear() {
  data_[0] = '\0';
  size_ = 0;
}

}  // namespace linnet

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A text field of a call record: at most 511 bytes of the system's 8-bit
// character set plus a terminating zero, held in place so that reading a CALL
// line allocates nothing. Longer input keeps its first 511 bytes.
namespace linnet {

class CallText {
 public:
  static constexpr size_t kCapacity = 512;  // bytes, terminating zero included
  static constexpr size_t kMaxLength = kCapacity - 1;

  void Assign(std::string_view text);
  void Clear();

  std::string_view View() const { return {data_, size_}; }
  const char* CStr() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  uint16_t size_ = 0;
  char data_[kCapacity] = {};
};

}  // namespace linnet

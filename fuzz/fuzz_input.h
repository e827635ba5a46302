#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Helpers shared by the fuzz targets: exact-size heap copies (so a read one
// byte past the end is an AddressSanitizer error, never a read of a
// terminating zero) and a splitter that cuts one input into several records.
namespace linnet::fuzz {

// Stops the run with a message: libFuzzer records the input as a crash.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A heap block of exactly `size` bytes holding a copy of `data`.
class ExactBytes {
 public:
  ExactBytes(const uint8_t* data, size_t size)
      : size_(size), bytes_(std::make_unique<uint8_t[]>(size == 0 ? 1 : size)) {
    if (size > 0) std::memcpy(bytes_.get(), data, size);
  }
  // An empty copy still points at a block of its own; its byte is never read.
  const uint8_t* Data() const { return bytes_.get(); }
  const char* Text() const { return reinterpret_cast<const char*>(bytes_.get()); }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Reads records of the form [control byte][length, 2 bytes big-endian][bytes].
// A length running past the input takes what is left.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Next(uint8_t* control, const uint8_t** bytes, size_t* length) {
    if (at_ + 3 > size_) return false;
    *control = data_[at_];
    size_t wanted = (static_cast<size_t>(data_[at_ + 1]) << 8) | data_[at_ + 2];
    at_ += 3;
    size_t left = size_ - at_;
    *length = wanted < left ? wanted : left;
    *bytes = data_ + at_;
    at_ += *length;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace linnet::fuzz

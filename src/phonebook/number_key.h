#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What identifies a telephone number in the phonebook, packed into 64 bits so
// that an index of many thousands of numbers is a flat table of integers.
//
// An international key holds the country calling code and the national
// significant number ("442079460871" for +44 20 7946 0871), so every way of
// writing the number gives the same key. A local key holds the digits exactly
// as written: internal extensions ("201"), and numbers that have no
// international form (no home region set). Leading zeros count: local "0201"
// and "201" differ.
namespace linnet::phonebook {

class NumberKey {
 public:
  static constexpr int kMaxDigits = 17;

  NumberKey() = default;

  // Keys of at most kMaxDigits digits; anything else gives an empty key.
  static NumberKey International(std::string_view digits);
  static NumberKey Local(std::string_view digits);

  // A key from Bits(), as an index stores it.
  static NumberKey FromBits(uint64_t bits) {
    NumberKey key;
    key.bits_ = bits;
    return key;
  }

  bool empty() const { return bits_ == 0; }
  bool International() const { return (bits_ >> 63) != 0; }
  int DigitCount() const { return static_cast<int>((bits_ >> kValueBits) & 0x1F); }
  uint64_t Bits() const { return bits_; }

  // The first `count` digits of an international key as a key of their own
  // (the number block they start); empty when count is 0 or too large.
  NumberKey Prefix(int count) const;

  // "+442079460871" or "201".
  std::string ToString() const;

  friend bool operator==(NumberKey a, NumberKey b) { return a.bits_ == b.bits_; }

 private:
  static constexpr int kValueBits = 58;  // 10^17 < 2^58
  static NumberKey Make(bool international, std::string_view digits);
  uint64_t Value() const { return bits_ & ((uint64_t{1} << kValueBits) - 1); }

  uint64_t bits_ = 0;
};

}  // namespace linnet::phonebook

/*
 * Builds and reads the 64-bit NumberKey. Bit 63 marks an international key, bits 58–62 hold the
 * digit count, and the low 58 bits hold the value of the digits. Keeping the count preserves
 * leading zeros, so "0201" (4 digits, value 201) differs from "201" (3 digits), and ToString pads
 * the value back to the count. Prefix divides the value by a power of ten to keep the first digits
 * as a shorter international key.
 */
#include "phonebook/number_key.h"

namespace linnet::phonebook {

namespace {

// 10^0 to 10^17, indexed by how many trailing digits Prefix drops.
constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL};

}  // namespace

NumberKey NumberKey::Make(bool international, std::string_view digits) {
  NumberKey key;
  // Empty or over-long input, like any non-digit below, gives the zero key, which empty() reports;
  // at most 17 digits keep the value below 2^58, so it never reaches the count bits.
  if (digits.empty() || digits.size() > static_cast<size_t>(kMaxDigits)) return key;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return key;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  key.bits_ = (international ? uint64_t{1} << 63 : 0) |
              (static_cast<uint64_t>(digits.size()) << kValueBits) | value;
  return key;
}

NumberKey NumberKey::International(std::string_view digits) { return Make(true, digits); }

NumberKey NumberKey::Local(std::string_view digits) { return Make(false, digits); }

NumberKey NumberKey::Prefix(int count) const {
  NumberKey key;
  const int digits = DigitCount();
  if (!International() || count <= 0 || count > digits) return key;
  // For +442079460871 (12 digits) and count 2: 442079460871 / 10^10 = 44, giving the key "+44".
  const uint64_t prefix = Value() / kPowersOfTen[digits - count];
  key.bits_ = (uint64_t{1} << 63) | (static_cast<uint64_t>(count) << kValueBits) | prefix;
  return key;
}

std::string NumberKey::ToString() const {
  if (empty()) return {};
  std::string digits(static_cast<size_t>(DigitCount()), '0');
  uint64_t rest = Value();
  // Digits are filled from the right, so leading positions stay '0' when the value is shorter than
  // the count: value 201 with count 4 gives "0201".
  for (size_t i = digits.size(); i-- > 0; rest /= 10)
    digits[i] = static_cast<char>('0' + rest % 10);
  return International() ? "+" + digits : digits;
}

}  // namespace linnet::phonebook

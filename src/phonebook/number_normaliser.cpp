#include "phonebook/number_normaliser.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <set>

#include "phonebook/ascii_text.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

PhoneNumberUtil& Util() { return *PhoneNumberUtil::GetInstance(); }

// The country calling codes and each one's national prefix: the same for every
// home region, so read from libphonenumber once per process.
struct CallingCodes {
  std::bitset<1000> known;
  std::array<std::string, 1000> nationalPrefix;

  CallingCodes() {
    std::set<int> codes;
    Util().GetSupportedCallingCodes(&codes);
    for (int code : codes) {
      if (code <= 0 || code >= 1000) continue;
      known.set(static_cast<size_t>(code));
      std::string region;
      Util().GetRegionCodeForCountryCode(code, &region);
      Util().GetNddPrefixForRegion(region, true, &nationalPrefix[static_cast<size_t>(code)]);
    }
  }

  // How many leading digits of an international number are its calling code
  // (calling codes are prefix-free), 0 when none is known; the code in *code.
  size_t Length(std::string_view digits, size_t* code) const {
    size_t value = 0;
    for (size_t length = 1; length <= 3 && length <= digits.size(); ++length) {
      value = value * 10 + static_cast<size_t>(digits[length - 1] - '0');
      if (known.test(value)) {
        *code = value;
        return length;
      }
    }
    return 0;
  }
};

const CallingCodes& Codes() {
  static const CallingCodes codes;
  return codes;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One pass over a number's text: its digits and whether it is written plainly
// (digits, blanks and - . / ( ) only, with at most a leading "+").
struct NumberNormaliser::Scan {
  static constexpr size_t kCapacity = 32;
  char digitBuffer[kCapacity];
  size_t count = 0;  // may exceed kCapacity; then the text is not plain
  bool plus = false;
  bool plain = true;
  bool bracketedZero = false;  // "(0)": a national prefix written after the country code

  explicit Scan(std::string_view text) {
    text = TrimBlanks(text);
    // A tel: URI (vCard 4.0): its parameters (";ext=12") are not part of the number.
    if (StartsWithNoCase(text, "tel:")) {
      text.remove_prefix(4);
      text = text.substr(0, text.find(';'));
    }
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= '0' && c <= '9') {
        if (count < kCapacity) digitBuffer[count] = static_cast<char>(c);
        ++count;
      } else if (c == '+' && count == 0 && !plus) {
        plus = true;
      } else if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == '/' || c == ')' ||
                 c == 0xA0) {
      } else if (c == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) == 0xA0) {
        ++i;  // a no-break space in UTF-8
      } else if (c == '(') {
        if (text.substr(i, 3) == "(0)" && count > 0) bracketedZero = true;
      } else {
        plain = false;
      }
    }
    if (count > kCapacity) plain = false;
  }

  std::string_view Digits() const { return {digitBuffer, std::min(count, kCapacity)}; }
};

NumberNormaliser::NumberNormaliser(std::string_view region, std::string_view outsidePrefix,
                                   int extensionDigits)
    : outsidePrefix_(AllDigits(outsidePrefix) ? std::string(outsidePrefix) : std::string()),
      extensionDigits_(std::clamp(extensionDigits, 0, NumberKey::kMaxDigits)) {
  Codes();
  if (!IsKnownRegion(region)) return;
  region_ = UpperAscii(region);
  countryCode_ = std::to_string(Util().GetCountryCodeForRegion(region_));
  Util().GetNddPrefixForRegion(region_, true, &nationalPrefix_);

  // The international prefix as the region's callers dial it abroad; only a
  // plain string of digits serves the quick path ("8~10" waits for a tone).
  PhoneNumber abroad;
  Util().Parse(countryCode_ == "81" ? "+44 20 7946 0871" : "+81 3 1234 5678", "ZZ", &abroad);
  std::string dialled;
  Util().FormatOutOfCountryCallingNumber(abroad, region_, &dialled);
  const std::string idd = dialled.substr(0, dialled.find(' '));
  if (AllDigits(idd)) internationalPrefix_ = idd;

  nationalQuick_ = true;
  nationalQuick_ = CheckQuickPathAgainstLibrary();
}

bool NumberNormaliser::IsKnownRegion(std::string_view region) {
  if (region.size() != 2) return false;
  static const std::set<std::string> regions = [] {
    std::set<std::string> all;
    Util().GetSupportedRegions(&all);
    return all;
  }();
  return regions.count(UpperAscii(region)) != 0;
}

// Every example number of the home region, written the ways people write
// national numbers, must read the same both ways; a region whose numbers the
// quick path misreads (national prefixes that change the number, carrier
// codes) leaves all its national numbers to libphonenumber.
bool NumberNormaliser::CheckQuickPathAgainstLibrary() const {
  using Type = PhoneNumberUtil::PhoneNumberType;
  const Type types[] = {PhoneNumberUtil::FIXED_LINE,      PhoneNumberUtil::MOBILE,
                        PhoneNumberUtil::TOLL_FREE,       PhoneNumberUtil::PREMIUM_RATE,
                        PhoneNumberUtil::SHARED_COST,     PhoneNumberUtil::VOIP,
                        PhoneNumberUtil::PERSONAL_NUMBER, PhoneNumberUtil::UAN};
  for (Type type : types) {
    PhoneNumber example;
    if (!Util().GetExampleNumberForType(region_, type, &example)) continue;
    std::string national;
    std::string significant;
    Util().Format(example, PhoneNumberUtil::NATIONAL, &national);
    Util().GetNationalSignificantNumber(example, &significant);
    for (const std::string& form : {national, nationalPrefix_ + significant, significant}) {
      const Scan scan(form);
      NumberKey quick;
      // Extensions never reach the quick path; forms it declines go to the library anyway.
      if (!scan.plain || scan.bracketedZero ||
          scan.count <= static_cast<size_t>(extensionDigits_) ||
          QuickKey(scan, &quick) == Quick::Undecided) {
        continue;
      }
      if (!(quick == LibraryKey(form, scan.Digits(), false))) return false;
    }
  }
  return true;
}

NumberKey NumberNormaliser::Key(std::string_view text) const { return KeyOfScan(text, Scan(text)); }

NumberKey NumberNormaliser::KeyOfScan(std::string_view text, const Scan& scan) const {
  if (scan.count == 0 && scan.plain) return {};
  if (scan.plain && !scan.plus && scan.count <= static_cast<size_t>(extensionDigits_)) {
    return NumberKey::Local(scan.Digits());
  }
  NumberKey key;
  if (scan.plain && !scan.bracketedZero && QuickKey(scan, &key) == Quick::Decided) return key;
  return LibraryKey(text, scan.Digits());
}

bool NumberNormaliser::ReadsQuickly(std::string_view text) const {
  const Scan scan(text);
  if (!scan.plain || scan.bracketedZero) return false;
  NumberKey key;
  return (!scan.plus && scan.count <= static_cast<size_t>(extensionDigits_)) ||
         QuickKey(scan, &key) == Quick::Decided;
}

NumberNormaliser::Quick NumberNormaliser::QuickKey(const Scan& scan, NumberKey* key) const {
  const std::string_view digits = scan.Digits();
  if (scan.plus) return QuickInternational(digits, key);
  if (!internationalPrefix_.empty() && digits.starts_with(internationalPrefix_)) {
    // A country calling code never begins with 0: "000…" is not dialled abroad.
    const std::string_view rest = digits.substr(internationalPrefix_.size());
    if (rest.empty() || rest.front() == '0') return Quick::Undecided;
    return QuickInternational(rest, key);
  }
  if (region_.empty()) {
    *key = NumberKey::Local(digits);
    return key->empty() ? Quick::Undecided : Quick::Decided;
  }
  return QuickNational(digits, key);
}

NumberNormaliser::Quick NumberNormaliser::QuickInternational(std::string_view digits,
                                                             NumberKey* key) const {
  size_t code = 0;
  const size_t codeLength = Codes().Length(digits, &code);
  if (codeLength == 0) return Quick::Undecided;
  const std::string_view significant = digits.substr(codeLength);
  const std::string& prefix = Codes().nationalPrefix[code];
  // "+49 030 …": whether that 0 is a national prefix to drop is the library's call.
  if (significant.size() < 2 || (!prefix.empty() && significant.starts_with(prefix))) {
    return Quick::Undecided;
  }
  *key = NumberKey::International(digits);
  return key->empty() ? Quick::Undecided : Quick::Decided;
}

NumberNormaliser::Quick NumberNormaliser::QuickNational(std::string_view digits,
                                                        NumberKey* key) const {
  if (!nationalQuick_) return Quick::Undecided;
  std::string_view significant = digits;
  if (!nationalPrefix_.empty() && digits.starts_with(nationalPrefix_)) {
    significant.remove_prefix(nationalPrefix_.size());
  } else if (digits.starts_with(countryCode_)) {
    // "44 20 7946 0871" may be dialled with its calling code: the library decides.
    return Quick::Undecided;
  }
  if (significant.size() < 4) return Quick::Undecided;
  char buffer[NumberKey::kMaxDigits + 1];
  if (countryCode_.size() + significant.size() > NumberKey::kMaxDigits) return Quick::Undecided;
  const size_t length = countryCode_.copy(buffer, countryCode_.size());
  significant.copy(buffer + length, significant.size());
  *key = NumberKey::International(std::string_view(buffer, length + significant.size()));
  return key->empty() ? Quick::Undecided : Quick::Decided;
}

NumberKey NumberNormaliser::LibraryKey(std::string_view text, std::string_view digits,
                                       bool shortAsExtension) const {
  PhoneNumber number;
  if (IsValidUtf8(text) &&
      Util().ParseAndKeepRawInput(std::string(text), region_.empty() ? "ZZ" : region_, &number) ==
          PhoneNumberUtil::NO_PARSING_ERROR) {
    std::string significant;
    Util().GetNationalSignificantNumber(number, &significant);
    if (shortAsExtension && number.country_code_source() == PhoneNumber::FROM_DEFAULT_COUNTRY &&
        significant.size() <= static_cast<size_t>(extensionDigits_)) {
      return NumberKey::Local(significant);  // "ext 201": an extension after all
    }
    const NumberKey key =
        NumberKey::International(std::to_string(number.country_code()) + significant);
    if (!key.empty()) return key;
  }
  // Not a number libphonenumber can read: its digits may still match exactly.
  return NumberKey::Local(digits);
}

std::vector<std::string> NumberNormaliser::DialledForms(NumberKey key) const {
  std::vector<std::string> candidates;
  const std::string written = key.ToString();  // "+442079460871" or "201"
  if (key.International()) {
    const std::string digits = written.substr(1);
    candidates.push_back(written);
    if (!internationalPrefix_.empty()) candidates.push_back(internationalPrefix_ + digits);
    if (!countryCode_.empty() && digits.starts_with(countryCode_)) {
      const std::string national = digits.substr(countryCode_.size());
      candidates.push_back(nationalPrefix_ + national);
      // Where the national prefix may be left out (a US number in ten digits).
      if (!nationalPrefix_.empty()) candidates.push_back(national);
    }
  } else if (!key.empty()) {
    candidates.push_back(written);
  }
  if (!outsidePrefix_.empty()) {
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i) {
      if (candidates[i].front() != '+') candidates.push_back(outsidePrefix_ + candidates[i]);
    }
  }
  std::vector<std::string> forms;
  for (std::string& candidate : candidates) {
    NumberKey keys[2];
    const int count = DialledKeys(candidate, keys);
    const bool readsBack = std::find(keys, keys + count, key) != keys + count;
    if (readsBack && std::find(forms.begin(), forms.end(), candidate) == forms.end()) {
      forms.push_back(std::move(candidate));
    }
  }
  return forms;
}

int NumberNormaliser::DialledKeys(std::string_view text, NumberKey (&keys)[2]) const {
  const Scan scan(text);
  int count = 0;
  const std::string_view digits = scan.Digits();
  if (scan.plain && !scan.plus && !outsidePrefix_.empty() && digits.starts_with(outsidePrefix_) &&
      scan.count - outsidePrefix_.size() > static_cast<size_t>(extensionDigits_)) {
    const std::string_view rest = digits.substr(outsidePrefix_.size());
    const NumberKey key = KeyOfScan(rest, Scan(rest));
    if (!key.empty()) keys[count++] = key;
  }
  const NumberKey key = KeyOfScan(text, scan);
  if (!key.empty() && (count == 0 || !(keys[0] == key))) keys[count++] = key;
  return count;
}

NumberNormaliser::Block NumberNormaliser::ReadBlock(std::string_view text) const {
  Block block;
  std::string_view trimmed = TrimBlanks(text);
  // Open digits at the end: "08xx" counts two, "*" any number.
  size_t open = 0;
  bool star = false;
  while (!trimmed.empty()) {
    const char c = trimmed.back();
    if (c == 'x' || c == 'X' || c == '?') {
      ++open;
    } else if (c == '*') {
      star = true;
    } else if (c != ' ') {
      break;
    }
    trimmed.remove_suffix(1);
  }
  if (open > 0 || star) {
    // "Fax" is no block: the open digits follow digits or a separator.
    const char last = trimmed.empty() ? 'a' : trimmed.back();
    if ((last < '0' || last > '9') && last != '-' && last != ')' && last != '.') return block;
    block.isBlock = true;
    const std::string filled = std::string(trimmed) + std::string(open, '0');
    const NumberKey whole = Key(filled);
    block.prefix = whole.Prefix(whole.DigitCount() - static_cast<int>(open));
    return block;
  }
  // "030 12345-0": the last group after a hyphen is a lone 0.
  std::string_view rest = trimmed;
  if (rest.empty() || rest.back() != '0') return block;
  rest = TrimBlanks(rest.substr(0, rest.size() - 1));
  if (rest.empty() || rest.back() != '-') return block;
  rest = TrimBlanks(rest.substr(0, rest.size() - 1));
  if (rest.empty() || rest.back() < '0' || rest.back() > '9') return block;
  block.isBlock = true;
  block.exact = Key(trimmed);
  block.prefix = block.exact.Prefix(block.exact.DigitCount() - 1);
  return block;
}

}  // namespace linnet::phonebook

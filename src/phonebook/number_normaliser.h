#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "phonebook/number_key.h"

// Turns telephone numbers into NumberKeys for one home region and one
// outside-line prefix, so that "+44 20 7946 0871", "0044 20 7946 0871",
// "020 7946 0871" and, with the prefix 9, "9 020 7946 0871" give one key.
//
// The rules of the region (country calling code, national and international
// prefixes) come from libphonenumber. Plain digit strings, which is what the
// telephone system sends and what most address books hold, are read by a
// quick path built from those rules; anything else (letters, extensions,
// "+44 (0)20 …", a national prefix written after the country code, regions
// whose national numbers the quick path cannot read) goes to libphonenumber
// itself. The quick path agrees with libphonenumber on every example number of
// the home region, or is switched off for that region when constructed.
//
// Immutable once constructed; safe to use from several threads.
namespace linnet::phonebook {

class NumberNormaliser {
 public:
  static constexpr int kDefaultExtensionDigits = 6;

  // `region`: a two-letter region code such as "GB" (any case), or empty for
  // none: then only numbers written with "+" get an international key and
  // all others are matched digit for digit. An unknown code counts as none.
  // `outsidePrefix`: the digits the telephone system puts before external
  // numbers ("9", "0"), or empty. Numbers of at most `extensionDigits` digits
  // are internal extensions and match exactly.
  explicit NumberNormaliser(std::string_view region = {}, std::string_view outsidePrefix = {},
                            int extensionDigits = kDefaultExtensionDigits);

  // The region in upper case, empty when none or unknown.
  const std::string& Region() const { return region_; }
  const std::string& OutsidePrefix() const { return outsidePrefix_; }
  int ExtensionDigits() const { return extensionDigits_; }

  // A number as a contact holds it: "+44 20 7946 0871", "(020) 7946-0871",
  // "tel:+44-20-7946-0871;ext=12", "201". Empty when the text holds no number.
  NumberKey Key(std::string_view text) const;

  // The keys a number shown by the telephone system may stand for, the most
  // likely first: without the outside-line prefix (when it starts with it and
  // is longer than an extension), then as shown. Returns how many (0 to 2).
  int DialledKeys(std::string_view text, NumberKey (&keys)[2]) const;

  // The digit strings the telephone system may show for a key: nationally,
  // with the international prefix or "+", each also after the outside-line
  // prefix. Only forms that DialledKeys reads back as this key are given, so
  // a call shown under any of them is named by the key's entry.
  std::vector<std::string> DialledForms(NumberKey key) const;

  // A contact number that names a whole number block, and the key of the
  // block's leading digits:
  //   "+44 20 7946 08xx" (x or ? for each open digit, * for any number of them)
  //   "030 12345-0"     (a switchboard with direct dialling: the block is
  //                      030 12345, and the number itself is the switchboard)
  // `exact` is the number's own key for the second form, empty for the first.
  struct Block {
    NumberKey prefix;
    NumberKey exact;
    bool isBlock = false;  // written as a block, even if its prefix is unusable
  };
  Block ReadBlock(std::string_view text) const;

  // Whether a key was made by the quick path, for tests: true when the text is
  // read without libphonenumber.
  bool ReadsQuickly(std::string_view text) const;

  // Whether `region` (two letters, any case) is one libphonenumber knows.
  static bool IsKnownRegion(std::string_view region);

 private:
  enum class Quick { Undecided, Decided };
  struct Scan;

  Quick QuickKey(const Scan& scan, NumberKey* key) const;
  Quick QuickInternational(std::string_view digits, NumberKey* key) const;
  Quick QuickNational(std::string_view digits, NumberKey* key) const;
  // `shortAsExtension`: a national number of at most extensionDigits digits
  // ("ext 201") is an extension.
  NumberKey LibraryKey(std::string_view text, std::string_view digits,
                       bool shortAsExtension = true) const;
  NumberKey KeyOfScan(std::string_view text, const Scan& scan) const;
  bool CheckQuickPathAgainstLibrary() const;

  std::string region_;
  std::string outsidePrefix_;
  int extensionDigits_;
  std::string countryCode_;          // "44"
  std::string nationalPrefix_;       // "0"; empty when the region has none
  std::string internationalPrefix_;  // "00"; empty when it is not plain digits
  bool nationalQuick_ = false;       // national numbers may take the quick path
};

}  // namespace linnet::phonebook

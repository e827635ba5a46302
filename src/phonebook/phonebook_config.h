#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/number_normaliser.h"

// What a phonebook is made of, and the command-line options that set it
// (linnet-monitor --contacts=FILE --region=GB --outside-prefix=9).
namespace linnet::phonebook {

struct PhonebookConfig {
  std::vector<std::filesystem::path> files;  // vCard or CSV, in order of precedence
  std::string region;                        // "GB"; empty: no home region
  std::string outsidePrefix;                 // "9"; empty: none
  int extensionDigits = NumberNormaliser::kDefaultExtensionDigits;

  NumberNormaliser Normaliser() const {
    return NumberNormaliser(region, outsidePrefix, extensionDigits);
  }

  friend bool operator==(const PhonebookConfig&, const PhonebookConfig&) = default;
};

// The region of a POSIX locale name ("en_GB.UTF-8" -> "GB", "de_AT@euro" ->
// "AT"); empty for "C", "POSIX" or a region libphonenumber does not know.
std::string RegionOfLocale(std::string_view locale);

// The region of this process's locale: the first set of LC_ALL, LC_TELEPHONE
// and LANG.
std::string DefaultRegion();

// True for the option names (without "--") that ApplyPhonebookOption takes.
bool IsPhonebookOption(std::string_view name);

// Applies one option to the configuration; returns an error for the user, or
// an empty text when the value was good:
//   contacts        a file; repeatable; kept as an absolute path
//   region          two letters (any case), or empty for none
//   outside-prefix  up to four digits, or empty for none
std::string ApplyPhonebookOption(std::string_view name, std::string_view value,
                                 PhonebookConfig* config);

// Takes the phonebook options out of a command line ("--contacts=F" or
// "--contacts F", up to a lone "--") and leaves every other argument in
// place; returns the first error, or an empty text.
std::string TakePhonebookOptions(std::vector<std::string>* arguments, PhonebookConfig* config);

// The lines of a --help text that describe the options.
std::string PhonebookOptionsUsage();

}  // namespace linnet::phonebook

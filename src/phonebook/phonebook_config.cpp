/*
 * Reads the phonebook's command-line options into a PhonebookConfig and works out a home region
 * from the locale. TakePhonebookOptions scans the argument list and hands each recognised option
 * name and value to ApplyPhonebookOption, which checks the value and stores it. Every other
 * argument is left for the caller. RegionOfLocale and DefaultRegion supply a region when no option
 * gives one.
 */
#include "phonebook/phonebook_config.h"

#include <algorithm>
#include <cstdlib>

#include "phonebook/ascii_text.h"

namespace linnet::phonebook {

std::string RegionOfLocale(std::string_view locale) {
  // language[_TERRITORY][.codeset][@modifier]
  const size_t underscore = locale.find('_');
  // Without a territory ("C", "POSIX", "en") there is no region.
  if (underscore == std::string_view::npos) return {};
  std::string_view territory = locale.substr(underscore + 1);
  // The territory ends at the first '.' or '@'; whatever follows is ignored.
  territory = territory.substr(0, territory.find_first_of(".@"));
  if (!NumberNormaliser::IsKnownRegion(territory)) return {};
  return UpperAscii(territory);
}

std::string DefaultRegion() {
  for (const char* variable : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and non-empty decides, even when its locale yields no region;
    // later variables are not tried.
    if (value && *value) return RegionOfLocale(value);
  }
  return {};
}

bool IsPhonebookOption(std::string_view name) {
  return name == "contacts" || name == "region" || name == "outside-prefix";
}

std::string ApplyPhonebookOption(std::string_view name, std::string_view value,
                                 PhonebookConfig* config) {
  const std::string option = "--" + std::string(name);
  if (name == "contacts") {
    if (value.empty()) return option + " needs a file (a vCard or CSV file of contacts)";
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(value), error);
    // If the absolute path cannot be made, the path as given is kept and is still normalised
    // below.
    if (error) file = std::filesystem::path(value);
    file = file.lexically_normal();
    // Normalised paths are compared, so "./a.vcf" after "a.vcf" is dropped and the first one keeps
    // its place in the precedence order.
    if (std::find(config->files.begin(), config->files.end(), file) == config->files.end()) {
      config->files.push_back(std::move(file));
    }
    return {};
  }
  if (name == "region") {
    // An empty value clears any region set before.
    if (value.empty()) {
      config->region.clear();
      return {};
    }
    if (!NumberNormaliser::IsKnownRegion(value)) {
      std::string error = option + "=" + std::string(value) +
                          ": not a region code (two letters, such as GB, DE, US or FR)";
      if (value == "UK" || value == "uk") error += "; the United Kingdom is GB";
      return error;
    }
    config->region = UpperAscii(value);
    return {};
  }
  if (name == "outside-prefix") {
    // std::all_of is true for an empty value, so an empty prefix passes both checks and clears the
    // setting.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return option + "=" + std::string(value) +
             ": digits only, such as 9 or 0 (the digits the system puts before outside numbers)";
    }
    if (value.size() > 4) return option + "=" + std::string(value) + ": at most four digits";
    config->outsidePrefix = std::string(value);
    return {};
  }
  return "unknown option " + option;
}

std::string TakePhonebookOptions(std::vector<std::string>* arguments, PhonebookConfig* config) {
  std::vector<std::string> rest;
  std::string error;
  for (size_t i = 0; i < arguments->size(); ++i) {
    const std::string& argument = (*arguments)[i];
    // A lone "--" ends option parsing; it and everything after it are kept unchanged.
    if (argument == "--") {
      rest.insert(rest.end(), arguments->begin() + static_cast<std::ptrdiff_t>(i),
                  arguments->end());
      break;
    }
    if (!argument.starts_with("--")) {
      rest.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (!IsPhonebookOption(name)) {
      rest.push_back(argument);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments->size()) {
      // The next argument is taken as the value whatever it is, even when it begins with "--".
      value = (*arguments)[++i];
    } else {
      if (error.empty()) error = "--" + name + " needs a value";
      continue;
    }
    // Later options are still applied after an error; only the first error is returned.
    if (std::string problem = ApplyPhonebookOption(name, value, config);
        !problem.empty() && error.empty()) {
      error = std::move(problem);
    }
  }
  *arguments = std::move(rest);
  return error;
}

std::string PhonebookOptionsUsage() {
  return "  --contacts=FILE        names for numbers from a vCard or CSV file (repeatable;\n"
         "                         the first file wins where two name one number)\n"
         "  --region=CC            home region of national numbers, e.g. GB, DE, US, FR\n"
         "                         (default: from the locale; empty for none)\n"
         "  --outside-prefix=DIGITS  what the system puts before outside numbers, e.g. 9\n";
}

}  // namespace linnet::phonebook

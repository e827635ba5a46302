#pragma once

#include <string>

// Maps POSIX locale names to the Windows three-letter language abbreviations
// (en_US -> ENU, de_DE -> DEU) that the help file names are built from.
namespace linnet {

// "en_US.UTF-8", "de_AT@euro", "fr" -> "ENU", "DEA", "FRA". C and POSIX (with any
// codeset) stand for US English, "ENU". Empty for an empty name and any language the
// table does not know. A known language with a country the table lacks gives the
// language's main abbreviation (de_BE -> DEU).
std::string LanguageAbbreviation(const std::string& posixLocale);

// True for a German locale ("de", "de_DE.UTF-8", "de_AT@euro"): the window then speaks
// German. C, POSIX, an empty name and every other language keep the English texts.
bool IsGermanLocale(const std::string& posixLocale);

// The first non-empty of LC_ALL, LC_MESSAGES and LANG of this process.
std::string UserLocaleName();

// LANG from a file in /etc/default/locale form; the user's locale when the file
// or its LANG line is missing.
std::string SystemLocaleName(const std::string& localeFile = "/etc/default/locale");

// The abbreviations of the two locales above (empty when unknown). A locale that no
// variable names is the C locale.
std::string UserDefaultLanguage();
std::string SystemDefaultLanguage(const std::string& localeFile = "/etc/default/locale");

}  // namespace linnet

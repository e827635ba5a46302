/*
 * Maps POSIX locale names to the three-letter abbreviations of kLocales and finds which locale
 * names to map. The user's locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG. The
 * system's is the first non-empty LANG= line of a given file, falling back to the user's. An empty
 * name is read as the C locale, so both default languages come out as "ENU" when nothing is set.
 */
#include "platform/locale_names/locale_names.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace linnet {

namespace {

struct LocaleEntry {
  std::string_view locale;  // language_COUNTRY, or a bare language for its main form
  std::string_view abbreviation;
};

// Windows' LOCALE_SABBREVLANGNAME for the locales it ships. A bare language names
// the abbreviation used for that language's other countries.
constexpr LocaleEntry kLocales[] = {
    {"ar", "ARA"},    {"ar_SA", "ARA"}, {"ar_EG", "ARE"}, {"bg", "BGR"},    {"bg_BG", "BGR"},
    {"ca", "CAT"},    {"ca_ES", "CAT"}, {"cs", "CSY"},    {"cs_CZ", "CSY"}, {"da", "DAN"},
    {"da_DK", "DAN"}, {"de", "DEU"},    {"de_DE", "DEU"}, {"de_AT", "DEA"}, {"de_CH", "DES"},
    {"de_LU", "DEL"}, {"de_LI", "DEC"}, {"el", "ELL"},    {"el_GR", "ELL"}, {"en", "ENU"},
    {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"}, {"en_NZ", "ENZ"},
    {"en_IE", "ENI"}, {"en_ZA", "ENS"}, {"en_JM", "ENJ"}, {"en_BZ", "ENL"}, {"en_TT", "ENT"},
    {"en_ZW", "ENW"}, {"en_PH", "ENP"}, {"en_IN", "ENN"}, {"en_MY", "ENM"}, {"en_SG", "ENE"},
    {"es", "ESN"},    {"es_ES", "ESP"}, {"es_MX", "ESM"}, {"es_GT", "ESG"}, {"es_CR", "ESC"},
    {"es_PA", "ESA"}, {"es_DO", "ESD"}, {"es_VE", "ESV"}, {"es_CO", "ESO"}, {"es_PE", "ESR"},
    {"es_AR", "ESS"}, {"es_EC", "ESF"}, {"es_CL", "ESL"}, {"es_UY", "ESY"}, {"es_PY", "ESZ"},
    {"es_BO", "ESB"}, {"es_SV", "ESE"}, {"es_HN", "ESH"}, {"es_NI", "ESI"}, {"es_PR", "ESU"},
    {"es_US", "EST"}, {"et", "ETI"},    {"et_EE", "ETI"}, {"eu", "EUQ"},    {"eu_ES", "EUQ"},
    {"fi", "FIN"},    {"fi_FI", "FIN"}, {"fr", "FRA"},    {"fr_FR", "FRA"}, {"fr_BE", "FRB"},
    {"fr_CA", "FRC"}, {"fr_CH", "FRS"}, {"fr_LU", "FRL"}, {"fr_MC", "FRM"}, {"he", "HEB"},
    {"he_IL", "HEB"}, {"hr", "HRV"},    {"hr_HR", "HRV"}, {"hu", "HUN"},    {"hu_HU", "HUN"},
    {"id", "IND"},    {"id_ID", "IND"}, {"is", "ISL"},    {"is_IS", "ISL"}, {"it", "ITA"},
    {"it_IT", "ITA"}, {"it_CH", "ITS"}, {"ja", "JPN"},    {"ja_JP", "JPN"}, {"ko", "KOR"},
    {"ko_KR", "KOR"}, {"lt", "LTH"},    {"lt_LT", "LTH"}, {"lv", "LVI"},    {"lv_LV", "LVI"},
    {"nb", "NOR"},    {"nb_NO", "NOR"}, {"no", "NOR"},    {"no_NO", "NOR"}, {"nn", "NON"},
    {"nn_NO", "NON"}, {"nl", "NLD"},    {"nl_NL", "NLD"}, {"nl_BE", "NLB"}, {"pl", "PLK"},
    {"pl_PL", "PLK"}, {"pt", "PTG"},    {"pt_PT", "PTG"}, {"pt_BR", "PTB"}, {"ro", "ROM"},
    {"ro_RO", "ROM"}, {"ru", "RUS"},    {"ru_RU", "RUS"}, {"sk", "SKY"},    {"sk_SK", "SKY"},
    {"sl", "SLV"},    {"sl_SI", "SLV"}, {"sv", "SVE"},    {"sv_SE", "SVE"}, {"sv_FI", "SVF"},
    {"th", "THA"},    {"th_TH", "THA"}, {"tr", "TRK"},    {"tr_TR", "TRK"}, {"uk", "UKR"},
    {"uk_UA", "UKR"}, {"vi", "VIT"},    {"vi_VN", "VIT"}, {"zh", "CHS"},    {"zh_CN", "CHS"},
    {"zh_TW", "CHT"}, {"zh_HK", "ZHH"}, {"zh_SG", "ZHI"}, {"zh_MO", "ZHM"},
};

// An exact, case-sensitive match where the first entry wins; "de_de" or "DE" find nothing, and an
// unknown name gives an empty view.
std::string_view LookUp(std::string_view locale) {
  for (const auto& entry : kLocales) {
    if (entry.locale == locale) return entry.abbreviation;
  }
  // The C and POSIX locales, the default of many machines and containers,
  // speak US English.
  if (locale == "C" || locale == "POSIX") return "ENU";
  return {};
}

// An unset variable and an empty one both give an empty string, so UserLocaleName skips both
// alike.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string LanguageAbbreviation(const std::string& posixLocale) {
  // language[_COUNTRY][.codeset][@modifier]
  std::string_view name = posixLocale;
  // Codeset and modifier are cut off, then an exact match is tried before the bare language.
  // "de_AT.UTF-8@euro" gives "DEA", "de_BE" is not listed and falls back to "de" for "DEU", and
  // "C.UTF-8" gives "ENU". A name with nothing before '_' gives an empty result.
  name = name.substr(0, name.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  if (language.empty()) return {};
  std::string_view found = LookUp(name);
  // The size check avoids looking up the same bare language twice when the name has no country.
  if (found.empty() && name.size() != language.size()) found = LookUp(language);
  return std::string(found);
}

bool IsGermanLocale(const std::string& posixLocale) {
  const std::string_view name = posixLocale;
  // Only the part before '_', '.' or '@' counts: "de_CH.UTF-8" and "de" are German, while "DE_DE"
  // and "deu" are not.
  return name.substr(0, name.find_first_of("_.@")) == "de";
}

std::string UserLocaleName() {
  // The first non-empty value wins, so LC_ALL overrides the other two; with none set the result is
  // empty.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = Environment(variable);
    if (!value.empty()) return value;
  }
  return {};
}

std::string SystemLocaleName(const std::string& localeFile) {
  // A file that cannot be opened yields no lines and so falls back to the user's locale.
  std::ifstream file(localeFile);
  std::string line;
  while (std::getline(file, line)) {
    size_t start = line.find_first_not_of(" \t");
    // Lines match after leading blanks only; "LANGUAGE=..." does not match, since its fifth
    // character is not '='.
    if (start == std::string::npos || line.compare(start, 5, "LANG=") != 0) continue;
    std::string value = line.substr(start + 5);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) {
      value.pop_back();
    }
    // One pair of matching quotes is removed, LANG="de_DE.UTF-8" giving de_DE.UTF-8. An empty
    // value lets later lines be tried.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return value;
  }
  return UserLocaleName();
}

namespace {

// Without any of the variables a process runs in the C locale.
std::string EffectiveAbbreviation(const std::string& localeName) {
  return LanguageAbbreviation(localeName.empty() ? "C" : localeName);
}

}  // namespace

std::string UserDefaultLanguage() { return EffectiveAbbreviation(UserLocaleName()); }

std::string SystemDefaultLanguage(const std::string& localeFile) {
  return EffectiveAbbreviation(SystemLocaleName(localeFile));
}

}  // namespace linnet

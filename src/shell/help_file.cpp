#include "shell/help_file.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "platform/locale_names/locale_names.h"
#include "shell/data_directory.h"
#include "shell/distribution.h"

namespace linnet {

namespace {

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

// The name itself when it exists, else the name in each folder of the list.
std::string SearchFile(const std::string& name, const std::vector<std::string>& folders) {
  if (FileExists(name)) return name;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder;
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (FileExists(candidate)) return candidate;
  }
  return {};
}

std::string DropLastCharacter(std::string text) {
  if (!text.empty()) text.pop_back();
  return text;
}

// "DefaultLanguage" in HKEY_CURRENT_USER\<root>Generic. An unreadable hive or a value
// of another type counts as no language: the help file is not worth failing the
// start of the program for.
std::string DefaultLanguage(Registry& registry) {
  try {
    auto key =
        registry.OpenKeyReadOnly(RegistryHive::CurrentUser, registryRoot(registry) + "Generic");
    return key ? key->ReadString("DefaultLanguage") : std::string();
  } catch (const RegistryError&) {
    return {};
  }
}

}  // namespace

HelpSearch HelpSearch::FromEnvironment() {
  HelpSearch search;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) search.currentDirectory = cwd;
  search.helpDirectory = DataDirectory() + "/Help";
  search.userLanguage = UserDefaultLanguage();
  search.systemLanguage = SystemDefaultLanguage();
  return search;
}

std::vector<std::string> HelpFileCandidates(const std::string& title, Registry& registry,
                                            const HelpSearch& search) {
  const std::string language = DefaultLanguage(registry);

  std::vector<std::string> candidates;
  if (!language.empty()) {
    candidates.push_back(title + language + ".hlp");
    // Only tried when the first one was not found, which the order below ensures.
    if (language.size() == 3) candidates.push_back(DropLastCharacter(title + language) + ".hlp");
  }
  candidates.push_back(title + search.userLanguage + ".hlp");
  candidates.push_back(title + search.systemLanguage + ".hlp");
  candidates.push_back(DropLastCharacter(title + search.userLanguage) + ".hlp");
  candidates.push_back(DropLastCharacter(title + search.systemLanguage) + ".hlp");
  return candidates;
}

std::string findHelpFile(const std::string& title, Registry& registry, const HelpSearch& search) {
  const std::vector<std::string> folders = {search.currentDirectory, search.helpDirectory};
  for (const auto& candidate : HelpFileCandidates(title, registry, search)) {
    std::string found = SearchFile(candidate, folders);
    if (!found.empty()) return found;
  }
  return title + "en.hlp";
}

std::string findHelpFile(const std::string& title, Registry& registry) {
  return findHelpFile(title, registry, HelpSearch::FromEnvironment());
}

}  // namespace linnet

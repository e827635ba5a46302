#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"

// The search for the help file done once when the main window is built.
namespace linnet {

// Where the search looks and which languages it tries. FromEnvironment() takes the
// current directory, the data folder's Help subfolder and the locale abbreviations.
struct HelpSearch {
  std::string currentDirectory;
  std::string helpDirectory;   // the data folder + "/Help"
  std::string userLanguage;    // e.g. "ENU"; empty when unknown
  std::string systemLanguage;  // the same for the system locale

  static HelpSearch FromEnvironment();
};

// Candidates, each searched as the name itself and then in the current directory and
// the help directory: title + DefaultLanguage (from HKEY_CURRENT_USER\<root>Generic),
// that with its last letter dropped when DefaultLanguage has three letters, title +
// user language, title + system language, the same two with their last letter
// dropped; each + ".hlp". The first existing file is the result; none gives the bare
// name title + "en.hlp". A DefaultLanguage that cannot be read counts as empty.
std::string findHelpFile(const std::string& title, Registry& registry, const HelpSearch& search);
// The candidate names in the order they are searched.
std::vector<std::string> HelpFileCandidates(const std::string& title, Registry& registry,
                                            const HelpSearch& search);
std::string findHelpFile(const std::string& title, Registry& registry);

}  // namespace linnet

#pragma once

#include <string>
#include <vector>

class QTextBrowser;
class QWidget;

// The help engine the Help menu calls: one help window, reused, that shows the chosen help
// file (HTML content under its ".hlp" name) or the built-in page on using help.
namespace linnet {

inline constexpr unsigned HELP_QUIT = 2;        // closes the help window
inline constexpr unsigned HELP_HELPONHELP = 4;  // the built-in "Using Help" page
inline constexpr unsigned HELP_FINDER = 11;     // the help file's contents

// Runs a help command on helpFile (a path in the local 8-bit encoding). A bare file name that
// is not in the current directory is looked up in the help folders, as the platform's help
// engine searched its own. A help file that cannot be read shows "Cannot find the help file
// <name>" in the window. False only for a command this engine does not know.
bool WinHelp(const std::string& helpFile, unsigned command, unsigned long data);

// The folders where help files live, searched in order for a bare file name. None at first.
void SetHelpFolders(const std::vector<std::string>& folders);

// The file WinHelp opens for helpFile: the name itself when it exists or names a folder,
// else the first help folder that holds it, else the name unchanged.
std::string ResolveHelpFile(const std::string& helpFile);

// The help window, or nullptr before the first command; for tests and for closing at exit.
QWidget* GetHelpWindow();
QTextBrowser* GetHelpBrowser();

}  // namespace linnet

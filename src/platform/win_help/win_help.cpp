#include "platform/win_help/win_help.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "platform/win_help/help_window.h"

namespace linnet {

namespace {

QPointer<HelpWindow>& instance() {
  static QPointer<HelpWindow> window;
  return window;
}

// Runs when the application object goes away: the help window has no parent to delete it.
void deleteHelpWindow() { delete instance().data(); }

HelpWindow& ensureWindow() {
  if (instance().isNull()) {
    instance() = new HelpWindow();
    qAddPostRoutine(deleteHelpWindow);
  }
  return *instance();
}

std::vector<std::string>& helpFolders() {
  static std::vector<std::string> folders;
  return folders;
}

QString decoded(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

void setHelpFolders(const std::vector<std::string>& folders) { helpFolders() = folders; }

std::string resolveHelpFile(const std::string& helpFile) {
  if (helpFile.empty() || helpFile.find('/') != std::string::npos) return helpFile;
  if (QFileInfo::exists(decoded(helpFile))) return helpFile;
  for (const std::string& folder : helpFolders()) {
    if (folder.empty()) continue;
    const std::string candidate =
        folder.back() == '/' ? folder + helpFile : folder + "/" + helpFile;
    if (QFileInfo(decoded(candidate)).isFile()) return candidate;
  }
  return helpFile;
}

bool WinHelp(const std::string& helpFile, unsigned command, unsigned long /*data*/) {
  const QString fileName = decoded(resolveHelpFile(helpFile));
  switch (command) {
    case HELP_FINDER:
      ensureWindow().ShowContents(fileName);
      return true;
    case HELP_HELPONHELP:
      ensureWindow().ShowUsingHelp(fileName);
      return true;
    case HELP_QUIT:
      if (!instance().isNull()) instance()->close();
      return true;
    default:
      return false;
  }
}

QWidget* helpWindow() { return instance().data(); }

QTextBrowser* helpBrowser() { return instance().isNull() ? nullptr : instance()->Browser(); }

}  // namespace linnet

/*
 * Keeps one help window, made on first use and reached through a guarded pointer, and hands help
 * commands to it after resolving the file name against the configured folders. A post routine
 * deletes the window when the application object goes away, since no parent does.
 */
#include "platform/win_help/win_help.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "platform/win_help/help_window.h"

namespace linnet {

namespace {

// The QPointer turns null by itself when the window is deleted, so callers test isNull rather than
// keep a raw pointer.
QPointer<HelpWindow>& Instance() {
  static QPointer<HelpWindow> window;
  return window;
}

// Runs when the application object goes away: the help window has no parent to delete it.
void DeleteHelpWindow() { delete Instance().data(); }

HelpWindow& EnsureWindow() {
  if (Instance().isNull()) {
    Instance() = new HelpWindow();
    // Deleting a null pointer does nothing, so the routine is harmless if the window is already
    // gone at exit.
    qAddPostRoutine(DeleteHelpWindow);
  }
  return *Instance();
}

std::vector<std::string>& HelpFolders() {
  static std::vector<std::string> folders;
  return folders;
}

QString Decoded(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

void SetHelpFolders(const std::vector<std::string>& folders) { HelpFolders() = folders; }

std::string ResolveHelpFile(const std::string& helpFile) {
  // An empty name, or one with a slash, is already a path and is returned as it stands:
  // "docs/app.hlp" is never searched for in the folders.
  if (helpFile.empty() || helpFile.find('/') != std::string::npos) return helpFile;
  if (QFileInfo::exists(Decoded(helpFile))) return helpFile;
  for (const std::string& folder : HelpFolders()) {
    if (folder.empty()) continue;
    // A folder written with or without a trailing slash gives the same candidate, e.g.
    // "/usr/share/help" and "/usr/share/help/" both give "/usr/share/help/app.hlp".
    const std::string candidate =
        folder.back() == '/' ? folder + helpFile : folder + "/" + helpFile;
    if (QFileInfo(Decoded(candidate)).isFile()) return candidate;
  }
  return helpFile;
}

bool WinHelp(const std::string& helpFile, unsigned command, unsigned long /*data*/) {
  // The name is resolved for every command, HELP_QUIT included, though only the two showing
  // commands use it.
  const QString fileName = Decoded(ResolveHelpFile(helpFile));
  switch (command) {
    case HELP_FINDER:
      EnsureWindow().ShowContents(fileName);
      return true;
    case HELP_HELPONHELP:
      EnsureWindow().ShowUsingHelp(fileName);
      return true;
    case HELP_QUIT:
      // HELP_QUIT never creates a window just to close it.
      if (!Instance().isNull()) Instance()->close();
      return true;
    default:
      return false;
  }
}

QWidget* GetHelpWindow() { return Instance().data(); }

QTextBrowser* GetHelpBrowser() { return Instance().isNull() ? nullptr : Instance()->Browser(); }

}  // namespace linnet

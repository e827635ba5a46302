#include "platform/win_help/win_help.h"

#include <QCoreApplication>
#include <QFile>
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

}  // namespace

bool WinHelp(const std::string& helpFile, unsigned command, unsigned long /*data*/) {
  const QString fileName = QFile::decodeName(QByteArray::fromStdString(helpFile));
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

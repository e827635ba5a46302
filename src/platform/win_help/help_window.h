#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QAction;

// The help window: a small top-level window with a browser and Contents, Back, Forward and
// Using Help buttons. WinHelp creates one on first use and reuses it; it never keeps the
// program running on its own.
namespace linnet {

// The browser of the help window: serves the built-in pages besides the help files.
class HelpBrowser : public QTextBrowser {
 public:
  explicit HelpBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
};

class HelpWindow : public QWidget {
 public:
  HelpWindow();

  // Shows the help file's first page; a file that cannot be read shows why instead.
  void ShowContents(const QString& helpFile);
  // Shows the built-in page on using the help window; Contents then leads to helpFile.
  void ShowUsingHelp(const QString& helpFile);

  QTextBrowser* Browser() const;

  static QUrl UsingHelpUrl();

 private:
  void BringToFront();
  void UpdateTitle();

  HelpBrowser* browser_;
  QAction* contentsAction_;
  QString helpFile_;
};

// The text of the built-in "Using Help" page (HTML).
QString UsingHelpPage();

}  // namespace linnet

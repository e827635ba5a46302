/*
 * Shows the program's HTML help in a window of its own with a toolbar of Contents, Back, Forward
 * and Using Help. HelpBrowser serves the built-in Using Help page from a private URL scheme and
 * hands every other resource to QTextBrowser. ShowContents and ShowUsingHelp both remember the
 * help file, so Contents later returns to it, then load a page, retitle the window and raise it.
 * The browser's history signals keep Back and Forward enabled only when there is a page to go to,
 * and sourceChanged keeps the title in step with the page.
 */
#include "platform/win_help/help_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace linnet {

namespace {

// The scheme of the built-in pages; loadResource answers only the path "using" under it.
constexpr const char* kBuiltInScheme = "linnet-help";

// A file name containing < or & then shows as text in the error page instead of being read as
// markup.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// The translated HTML that loadResource returns for linnet-help:using.
QString UsingHelpPage() {
  return QCoreApplication::translate(
      "linnet::HelpWindow",
      "<html><head><title>Using Help</title></head><body>"
      "<h2>Using Help</h2>"
      "<p>The help window shows the program's help one page at a time. Underlined words are "
      "links: click one to go to the topic it names.</p>"
      "<h3>Moving around</h3>"
      "<table cellspacing='0' cellpadding='3'>"
      "<tr><td><b>Contents</b></td><td>goes back to the first page of the help, with the list "
      "of topics.</td></tr>"
      "<tr><td><b>Back</b> (Alt+Left)</td><td>returns to the page you saw before.</td></tr>"
      "<tr><td><b>Forward</b> (Alt+Right)</td><td>goes forward again after Back.</td></tr>"
      "<tr><td><b>Using Help</b></td><td>shows this page.</td></tr>"
      "</table>"
      "<h3>Reading a page</h3>"
      "<p>Scroll with the mouse wheel, the scroll bar, or the keys Up, Down, Page Up, Page Down, "
      "Home and End. Hold Ctrl while turning the mouse wheel to make the text larger or smaller. "
      "Press Tab to step from link to link and Enter to follow the marked link.</p>"
      "<p>You can select text with the mouse and copy it with Ctrl+C.</p>"
      "<h3>Closing</h3>"
      "<p>Press Esc or close the window. The help window stays open beside the program until "
      "you close it, and closes when the program ends; the Help menu opens it again.</p>"
      "</body></html>");
}

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {}

// Any other path under the built-in scheme gets a null QVariant, so no content loads for it.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() == QLatin1String(kBuiltInScheme)) {
    if (name.path() == QLatin1String("using")) return UsingHelpPage();
    return QVariant();
  }
  return QTextBrowser::loadResource(type, name);
}

HelpWindow::HelpWindow() : browser_(new HelpBrowser(this)) {
  // Closing the main window must end the program even while help is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QCoreApplication::translate("linnet::HelpWindow", "Help"));
  resize(640, 520);

  // Links with web schemes open in the desktop's browser instead of inside this window.
  browser_->setOpenExternalLinks(true);

  auto* toolBar = new QToolBar(this);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  contentsAction_ =
      toolBar->addAction(QCoreApplication::translate("linnet::HelpWindow", "Contents"));
  QAction* back = toolBar->addAction(QCoreApplication::translate("linnet::HelpWindow", "Back"));
  QAction* forward =
      toolBar->addAction(QCoreApplication::translate("linnet::HelpWindow", "Forward"));
  toolBar->addSeparator();
  QAction* usingHelp =
      toolBar->addAction(QCoreApplication::translate("linnet::HelpWindow", "Using Help"));
  back->setShortcut(QKeySequence::Back);
  forward->setShortcut(QKeySequence::Forward);
  // Disabled until backwardAvailable and forwardAvailable report history to move through.
  back->setEnabled(false);
  forward->setEnabled(false);

  // The lambda reads helpFile_ at click time, so it reloads the file most recently given to
  // ShowContents or ShowUsingHelp.
  connect(contentsAction_, &QAction::triggered, this, [this] { ShowContents(helpFile_); });
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(usingHelp, &QAction::triggered, this, [this] { ShowUsingHelp(helpFile_); });
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  // sourceChanged also fires on link clicks and Back or Forward, so the title follows every page
  // shown.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  // Toolbar on top and the browser filling the rest, with no margins or gaps.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(browser_);
}

void HelpWindow::ShowContents(const QString& helpFile) {
  helpFile_ = helpFile;
  const QFileInfo info(helpFile);
  contentsAction_->setEnabled(true);
  // An empty name, a missing file, a folder or an unreadable file all get the message page; for an
  // empty name the %1 stays blank.
  if (helpFile.isEmpty() || !info.isFile() || !info.isReadable()) {
    // The message replaces the pages; going back to a page of another file would mislead.
    browser_->clearHistory();
    browser_->setHtml(
        QCoreApplication::translate("linnet::HelpWindow",
                                    "<html><head><title>Help</title></head><body>"
                                    "<h3>Cannot find the help file %1</h3>"
                                    "<p>The help files are installed in the folder Help of "
                                    "Linnet's data folder.</p></body></html>")
            .arg(Escaped(helpFile)));
    UpdateTitle();
    BringToFront();
    return;
  }
  // An absolute file URL lets relative links in the page resolve against the file's folder;
  // HtmlResource makes the browser treat it as HTML whatever its suffix.
  browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
  UpdateTitle();
  BringToFront();
}

void HelpWindow::ShowUsingHelp(const QString& helpFile) {
  helpFile_ = helpFile;
  // helpFile_ is stored here too, so pressing Contents from this page opens the given file.
  browser_->setSource(UsingHelpUrl(), QTextDocument::HtmlResource);
  UpdateTitle();
  BringToFront();
}

QTextBrowser* HelpWindow::Browser() const { return browser_; }

// Builds linnet-help:using, the URL HelpBrowser::loadResource recognises.
QUrl HelpWindow::UsingHelpUrl() {
  QUrl url;
  url.setScheme(QLatin1String(kBuiltInScheme));
  url.setPath(QStringLiteral("using"));
  return url;
}

// A hidden window is shown, a covered one lifted above others, and it gets keyboard focus.
void HelpWindow::BringToFront() {
  show();
  raise();
  activateWindow();
}

// Title order: the page's own title, then the help file's name, then "Help"; an untitled page from
// /x/index.html gives "index.html".
void HelpWindow::UpdateTitle() {
  QString title = browser_->documentTitle();
  if (title.isEmpty()) title = QFileInfo(helpFile_).fileName();
  if (title.isEmpty()) title = QCoreApplication::translate("linnet::HelpWindow", "Help");
  setWindowTitle(title);
}

}  // namespace linnet

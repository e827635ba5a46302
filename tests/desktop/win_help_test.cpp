/*
 * Drives the WinHelp entry point against HTML help files written into a temporary folder.
 * HELP_FINDER shows a file in one shared help window, titled from the file's HTML title.
 * HELP_HELPONHELP shows a built-in Using Help page in that same window, with Back, Forward and
 * Contents actions between pages, and HELP_QUIT hides the window. A missing file or a folder is
 * reported inside the window while the call still succeeds. Bare names are resolved by
 * ResolveHelpFile through the folders given to SetHelpFolders. The window and the folder list
 * outlast a test, so TearDown quits the one and empties the other.
 */
#include "platform/win_help/win_help.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWidget>

namespace linnet {
namespace {

class WinHelpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override {
    // HELP_QUIT with an empty name closes whatever window the test left open. The empty folder
    // list undoes any SetHelpFolders call, so no test sees another's state.
    WinHelp(std::string(), HELP_QUIT, 0);
    SetHelpFolders({});
  }

  std::string WriteHelpFile(const QString& name, const QByteArray& html) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    // The path is returned as a std::string in the file system's 8-bit encoding, the form in which
    // WinHelp receives file names.
    return QFile::encodeName(file.fileName()).toStdString();
  }

  static QString ShownText() { return GetHelpBrowser()->toPlainText(); }

  static void Trigger(const QString& actionText) {
    // This presses the first help-window action whose text matches exactly. When none matches, the
    // test fails instead of passing without a press.
    for (QAction* action : GetHelpWindow()->findChildren<QAction*>()) {
      if (action->text() == actionText) {
        action->trigger();
        return;
      }
    }
    FAIL() << "no action " << actionText.toStdString();
  }

  QTemporaryDir dir_;
};

// The title holds a UTF-8 » so the window title shows whether the file was read as UTF-8.
const QByteArray kHelpHtml =
    "<html><head><meta charset=\"utf-8\"><title>Test Help \xC2\xBB Title</title></head>"
    "<body><h1>Welcome</h1><p>Steal Call takes a call over.</p></body></html>";

TEST_F(WinHelpTest, FinderShowsTheHelpFileAsHtmlWithItsTitle) {
  const std::string file = WriteHelpFile(QStringLiteral("LinnetENU.hlp"), kHelpHtml);
  ASSERT_TRUE(WinHelp(file, HELP_FINDER, 0));
  ASSERT_NE(GetHelpWindow(), nullptr);
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Test Help \u00BB Title"));
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Steal Call takes a call over.")));
  EXPECT_FALSE(ShownText().contains(QStringLiteral("<h1>")));  // read as HTML, not as text
}

TEST_F(WinHelpTest, HelpOnHelpShowsTheBuiltInPageInTheSameWindow) {
  const std::string file = WriteHelpFile(QStringLiteral("LinnetENU.hlp"), kHelpHtml);
  ASSERT_TRUE(WinHelp(file, HELP_FINDER, 0));
  QWidget* window = GetHelpWindow();

  ASSERT_TRUE(WinHelp(file, HELP_HELPONHELP, 0));
  // Using Help replaces the page in the same window, so its history holds both pages for Back and
  // Forward.
  EXPECT_EQ(GetHelpWindow(), window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Using Help"));
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Back")));

  Trigger(QStringLiteral("Back"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Test Help \u00BB Title"));
  Trigger(QStringLiteral("Forward"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Using Help"));
}

TEST_F(WinHelpTest, ContentsButtonLeadsFromUsingHelpToTheHelpFile) {
  const std::string file = WriteHelpFile(QStringLiteral("LinnetENU.hlp"), kHelpHtml);
  ASSERT_TRUE(WinHelp(file, HELP_HELPONHELP, 0));
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Using Help"));
  Trigger(QStringLiteral("Contents"));
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Test Help \u00BB Title"));
}

TEST_F(WinHelpTest, MissingHelpFileIsReportedInTheWindow) {
  const std::string missing =
      QFile::encodeName(dir_.filePath(QStringLiteral("Linneten.hlp"))).toStdString();
  ASSERT_TRUE(WinHelp(missing, HELP_FINDER, 0));
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Cannot find the help file ") +
                                   QString::fromStdString(missing)));

  ASSERT_TRUE(WinHelp("Linneten.hlp", HELP_FINDER, 0));  // a bare name, as the search leaves it
  // A bare name that cannot be found is reported exactly as it was given.
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Cannot find the help file Linneten.hlp")));

  // Using Help needs no help file.
  ASSERT_TRUE(WinHelp(missing, HELP_HELPONHELP, 0));
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Using Help"));
}

// The help search ends on a bare name such as Linneten.hlp; the engine looks
// it up where help files live, in order, after the current directory.
TEST_F(WinHelpTest, BareNameIsLookedUpInTheHelpFolders) {
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  const std::string file = WriteHelpFile(QStringLiteral("Linneten.hlp"), kHelpHtml);
  // The empty entry comes first, then the other folder without a trailing slash, then this
  // fixture's folder with one. The name is found through the third entry.
  SetHelpFolders({"", QFile::encodeName(other.path()).toStdString(),
                  QFile::encodeName(dir_.path()).toStdString() + "/"});
  EXPECT_EQ(ResolveHelpFile("Linneten.hlp"), file);
  ASSERT_TRUE(WinHelp("Linneten.hlp", HELP_FINDER, 0));
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Test Help \u00BB Title"));

  // The first folder that holds it wins.
  QFile first(other.filePath(QStringLiteral("Linneten.hlp")));
  ASSERT_TRUE(first.open(QIODevice::WriteOnly));
  first.write("<html><head><title>First</title></head></html>");
  first.close();
  // Once the other folder holds the name as well, it wins because it is listed before dir_.
  EXPECT_EQ(ResolveHelpFile("Linneten.hlp"), QFile::encodeName(first.fileName()).toStdString());

  // A name with a folder is not searched, nor is one no folder holds.
  const std::string elsewhere = "missing/Linneten.hlp";
  // An unresolved name comes back unchanged, whether it carries a folder or no listed folder holds
  // it.
  EXPECT_EQ(ResolveHelpFile(elsewhere), elsewhere);
  EXPECT_EQ(ResolveHelpFile("LinnetDEU.hlp"), "LinnetDEU.hlp");
  ASSERT_TRUE(WinHelp("LinnetDEU.hlp", HELP_FINDER, 0));
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Cannot find the help file LinnetDEU.hlp")));
}

TEST_F(WinHelpTest, AFolderIsNoHelpFile) {
  // The folder exists but is not a file, so it is reported like a missing help file.
  ASSERT_TRUE(WinHelp(QFile::encodeName(dir_.path()).toStdString(), HELP_FINDER, 0));
  EXPECT_TRUE(ShownText().contains(QStringLiteral("Cannot find the help file")));
}

TEST_F(WinHelpTest, QuitClosesAndUnknownCommandsAreRefused) {
  const std::string file = WriteHelpFile(QStringLiteral("LinnetENU.hlp"), kHelpHtml);
  ASSERT_TRUE(WinHelp(file, HELP_FINDER, 0));
  // The value 1 is refused with false, and the window stays shown as it was.
  EXPECT_FALSE(WinHelp(file, 1, 0));  // HELP_CONTEXT is not offered
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  EXPECT_TRUE(WinHelp(file, HELP_QUIT, 0));
  EXPECT_FALSE(GetHelpWindow()->isVisible());
  // Without WA_QuitOnClose, closing the help window does not count toward ending the application.
  EXPECT_FALSE(GetHelpWindow()->testAttribute(Qt::WA_QuitOnClose));
}

// The shipped help: readable as HTML, titled, and every link inside it leads somewhere.
TEST_F(WinHelpTest, ShippedHelpFileOpensAndItsLinksResolve) {
  // LINNET_HELP_FILE is a path supplied at build time to the help file that ships.
  const std::string file = LINNET_HELP_FILE;
  ASSERT_TRUE(WinHelp(file, HELP_FINDER, 0));
  EXPECT_EQ(GetHelpWindow()->windowTitle(), QStringLiteral("Linnet Help"));
  for (const char* command :
       {"Open...", "Refresh", "Show RAS Calls", "Show Missed Calls", "Clear Missed Calls",
        "Steal Call", "Call", "Exit", "Contents", "Using Help", "About..."}) {
    EXPECT_TRUE(ShownText().contains(QString::fromLatin1(command))) << command;
  }

  QFile source(QString::fromStdString(file));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(source.readAll());
  QSet<QString> anchors;
  // Every name="..." value is collected as an anchor. Each in-page href="#..." below is then
  // checked against that set.
  for (const auto& m : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html)) {
    anchors.insert(m.captured(1));
  }
  int links = 0;
  for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
    EXPECT_TRUE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
    ++links;
  }
  // At least one link must be found, so the check cannot pass just because the pattern matched
  // nothing.
  EXPECT_GT(links, 0);
}

// Cancel after a failed try does not bring the old connection back; the help
// says what it leaves behind.
TEST_F(WinHelpTest, ShippedHelpSaysWhatCancelLeavesAfterAFailedTry) {
  ASSERT_TRUE(WinHelp(LINNET_HELP_FILE, HELP_FINDER, 0));
  // simplified() collapses line breaks and runs of spaces, so sentences wrapped in the HTML source
  // still match as one line.
  const QString text = ShownText().simplified();
  EXPECT_FALSE(text.contains(QStringLiteral("Cancel (or Esc) leaves everything as it was")));
  EXPECT_TRUE(text.contains(QStringLiteral("Before any try it leaves everything as it was.")));
  EXPECT_TRUE(text.contains(QStringLiteral(
      "After a try that failed, Linnet has already disconnected from the system it was showing")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("Linnet keeps trying by itself to connect with the "
                                   "address and password of that last try")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("The system Linnet remembers for its next start does "
                                   "not change")));
}

}  // namespace
}  // namespace linnet

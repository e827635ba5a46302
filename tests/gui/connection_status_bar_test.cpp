// The window's status-bar section about the connection, against the
// simulator on loopback and on the virtual clock: the texts, the icon, the
// greyed list and the missed-calls count.
#include "ui/connection_status_bar.h"
#include "ui/translations.h"

#include <QLabel>
#include <QStatusBar>
#include <QTreeView>

#include "gui_fixture.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

using ConnectionStatusBarTest = GuiFixture;

// Drives the main form against the fixture's simulator, or against silent ports, and checks the
// connection section of the status bar. It covers the text and tool tip while logged out, logged
// in and with no answer, the greying of the call list, the phase icon and the missed-calls count.
// Time moves only through Pump and through calling Timer1Timer by hand, so each step of a
// countdown in the expectations comes from one explicit call.
TEST_F(ConnectionStatusBarTest, SaysLoggedInWithTheSystemsNameAndGreysTheListOnSilence) {
  auto& sim = StartSimulator();
  CreateForm();
  ConnectionStatusBar& bar = form_->ConnectionBar();
  // Before ShowForm the text reads logged out, so connecting starts only once the form is shown.
  EXPECT_EQ(bar.TextLabel()->text(), "Logged out");
  ShowForm();
  // The test waits on the session's synchronisation rather than a fixed delay, and the logged-in
  // text is expected only after that.
  ASSERT_TRUE(PumpUntil([&] { return form_->GetSession().Synchronised(); }));
  EXPECT_EQ(bar.TextLabel()->text(), "Logged in to Front Desk (127.0.0.1)");
  EXPECT_TRUE(bar.TextLabel()->toolTip().startsWith(
      "Logged in to Front Desk (127.0.0.1)\nLast word from the system at "));
  EXPECT_FALSE(bar.ListGreyed());
  EXPECT_EQ(bar.TextLabel()->parentWidget(), form_->statusBar());

  // The system falls silent: the list greys once a keepalive answer is overdue.
  sim.Silence(120000);
  // The loop runs kQuietLimit + 1 times, each time one pumped second and one tick, so the last
  // tick lands past the limit; with a limit of 3 it would tick 4 times.
  for (int second = 0; second <= ConnectionStatus::kQuietLimit; ++second) {
    Pump(1000);
    form_->Timer1Timer();
  }
  EXPECT_TRUE(bar.ListGreyed());
  // Greying is checked through the palette: the active text colour must equal the disabled one.
  const QPalette palette = form_->Form().ListView1->palette();
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text),
            palette.color(QPalette::Disabled, QPalette::Text));
  // Silence greys the list but leaves the logged-in text as it was.
  EXPECT_EQ(bar.TextLabel()->text(), "Logged in to Front Desk (127.0.0.1)");

  form_->hide();
  EXPECT_EQ(bar.TextLabel()->text(), "Logged out");
}

TEST_F(ConnectionStatusBarTest, NoAnswerCountsDownToTheNextTry) {
  UseSilentPorts();
  CreateForm();
  ShowForm();
  ConnectionStatusBar& bar = form_->ConnectionBar();
  // With silent ports the countdown already shows 71 s after ShowForm, and each Timer1Timer call
  // takes one second off.
  EXPECT_EQ(bar.TextLabel()->text(),
            QString::fromUtf8("No answer from 127.0.0.1 — next try in 71 s"));
  form_->Timer1Timer();
  EXPECT_EQ(bar.TextLabel()->text(),
            QString::fromUtf8("No answer from 127.0.0.1 — next try in 70 s"));
  EXPECT_TRUE(bar.ListGreyed());
  EXPECT_EQ(bar.TextLabel()->toolTip(),
            QString::fromUtf8("No answer from 127.0.0.1 — next try in 70 s\n"
                              "No word from the system yet"));
  // PhaseIconPath is static; the label must also hold a real pixmap.
  EXPECT_EQ(ConnectionStatusBar::PhaseIconPath(ConnectionPhase::NoAnswer, true),
            ":/icons/link-trouble.svg");
  EXPECT_FALSE(bar.IconLabel()->pixmap().isNull());
}

TEST_F(ConnectionStatusBarTest, CountsTheMissedCalls) {
  CreateForm();
  ConnectionStatusBar& bar = form_->ConnectionBar();
  EXPECT_EQ(bar.MissedLabel()->text(), "Missed calls: 0");
  AddMissedRow("01.05.2024 - 12:00", "01632960456");
  AddMissedRow("01.05.2024 - 12:01", "01632960457");
  EXPECT_EQ(bar.MissedLabel()->text(), "Missed calls: 2");
  form_->CallsClearMissedActionExecute();
  ShowLists();
  EXPECT_EQ(bar.MissedLabel()->text(), "Missed calls: 0");
}

TEST_F(ConnectionStatusBarTest, SpeaksTheWindowsLanguage) {
  UseSilentPorts();
  CreateForm();
  ShowForm();
  ConnectionStatusBar& bar = form_->ConnectionBar();
  {
    // The window speaks German only while this object lives.
    WindowLanguage german("de_DE.UTF-8");
    ASSERT_TRUE(german.IsGerman());
    form_->Timer1Timer();
    EXPECT_EQ(bar.TextLabel()->text(),
              QString::fromUtf8("Keine Antwort von 127.0.0.1 — nächster Versuch in 70 s"));
    EXPECT_EQ(bar.TextLabel()->toolTip().section('\n', 1), "Noch keine Nachricht von der Anlage");
  }
  // After the scope ends the text is English again, and the countdown went on from the German
  // tick, 70 then 69.
  form_->Timer1Timer();
  EXPECT_EQ(bar.TextLabel()->text(),
            QString::fromUtf8("No answer from 127.0.0.1 — next try in 69 s"));
}

}  // namespace
}  // namespace linnet::guitest

// The tray icon with the window (offscreen, the tray's presence given by the
// test): the tooltip and picture, the click that hides and shows the window
// without logging out, the menu, close to tray and start hidden.
#include "ui/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "gui_fixture.h"
#include "ui/connection_status_bar.h"
#include "ui/history_window.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

class TrayIconTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // The lambda reads trayThere each time it is called rather than copying it once, so an
    // assignment made later in a test, as in the close-to-tray loop, takes effect at the next
    // check.
    trayAvailable_ = [this] { return trayThere; };
  }
  // Logged in to the simulator, with the tray icon shown.
  pbxsim::PbxSimulator& Connected() {
    // Starts the simulator, creates and shows the form, then waits for the session to synchronise;
    // the wait is an EXPECT, so a timeout is recorded but the simulator is still returned.
    auto& sim = StartSimulator();
    CreateForm();
    ShowForm();
    EXPECT_TRUE(PumpUntil([&] { return form_->GetSession().Synchronised(); }));
    return sim;
  }
  void Apply(const std::function<void(TrayPreferences&)>& set) {
    // Copies the form's whole preference set, lets the caller change only its tray part, and
    // applies the whole set back, so the other sections keep their current values.
    Preferences preferences = form_->GetPreferences();
    set(preferences.tray);
    form_->ApplyPreferences(preferences);
  }
  QStringList MenuTexts() {
    QStringList texts;
    // Collects the action texts in menu order; separators appear as empty strings, which is why
    // the expected menu below holds "" entries.
    for (QAction* item : form_->Tray().Menu()->actions()) texts << item->text();
    return texts;
  }
  QAction* MenuItem(const char* name) {
    // Searches by object name among the menu's children and returns null when no action has that
    // name.
    return form_->Tray().Menu()->findChild<QAction*>(QString::fromLatin1(name));
  }

  // Defaults to true, so every test has a tray unless it clears this before the form asks.
  bool trayThere = true;
};

TEST_F(TrayIconTest, TheTooltipAndPictureFollowTheConnectionAndTheCalls) {
  Connected();
  TrayIcon& tray = form_->Tray();
  EXPECT_TRUE(tray.IsShown());
  EXPECT_EQ(tray.Icon().toolTip(),
            "Linnet\nLogged in to Front Desk (127.0.0.1)\nActive calls: 0\nMissed calls: 0");
  // The picture with no calls, kept so the badge added by the missed calls can be seen as a
  // change.
  const QImage before = tray.Icon().icon().pixmap(64, 64).toImage();
  FeedCall("17.3.0", "9012345");
  AddMissedRow("01.05.2024 - 12:00", "01632960456");
  AddMissedRow("01.05.2024 - 12:01", "01632960457");
  EXPECT_EQ(tray.Icon().toolTip(),
            "Linnet\nLogged in to Front Desk (127.0.0.1)\nActive calls: 1\nMissed calls: 2");
  EXPECT_NE(tray.Icon().icon().pixmap(64, 64).toImage(), before) << "the badge of 2";
  // The icon must equal the one Compose builds for a logged-in state with a count of 2, the two
  // missed rows just added.
  EXPECT_EQ(tray.Icon().icon().pixmap(64, 64).toImage(),
            TrayIcon::Compose(ConnectionPhase::LoggedIn, false, 2).pixmap(64, 64).toImage());
  // A journal may count fewer as not yet dealt with.
  tray.unhandledMissedCalls = [] { return 1; };
  // Update is called by hand after the count source is replaced, so the tooltip is rebuilt from
  // the new count: 1 instead of the two rows.
  tray.Update();
  EXPECT_TRUE(tray.Icon().toolTip().endsWith("Missed calls: 1"));
}

TEST_F(TrayIconTest, ALeftClickHidesAndShowsTheWindowWithoutLoggingOut) {
  auto& sim = Connected();
  // Trigger is the plain click: on a shown window it hides it into the tray.
  form_->Tray().Activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_->InTray());
  // Letting two seconds of timers run means a logout caused by hiding would already show in the
  // simulator's stats.
  Pump(2000);
  EXPECT_TRUE(form_->GetSession().IsLoggedIn());
  EXPECT_EQ(sim.Stats().logouts, 0u);
  form_->Tray().Activated(QSystemTrayIcon::Context);  // the menu's click: nothing else
  EXPECT_FALSE(form_->isVisible());
  form_->Tray().Activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->InTray());
  Pump(2000);
  // Still one accepted login, so showing from the tray reuses the existing session.
  EXPECT_EQ(sim.Stats().loginsAccepted, 1u) << "no new start-up";
  EXPECT_EQ(sim.Stats().logouts, 0u);
}

TEST_F(TrayIconTest, TheMenuReachesTheWindowsCommands) {
  auto& sim = Connected();
  EXPECT_EQ(MenuTexts(), (QStringList{"Show Linnet", "Call History…", "", "Clear Missed Calls",
                                      "Preferences…", "", "Exit"}));
  MenuItem("TrayHistory")->trigger();
  ASSERT_NE(form_->GetHistoryWindow(), nullptr);
  EXPECT_TRUE(form_->GetHistoryWindow()->isVisible());
  form_->GetHistoryWindow()->close();
  AddMissedRow("01.05.2024 - 12:00", "01632960456");
  // Clear Missed Calls is enabled only while there are missed rows: on after one is added, off
  // again once cleared.
  ASSERT_TRUE(MenuItem("TrayClearMissed")->isEnabled());
  MenuItem("TrayClearMissed")->trigger();
  EXPECT_EQ(form_->MissedList().RowCount(), 0);
  EXPECT_FALSE(MenuItem("TrayClearMissed")->isEnabled());

  // The window is hidden first so the show item has something to bring back.
  form_->HideToTray();
  MenuItem("TrayShow")->trigger();
  EXPECT_TRUE(form_->isVisible());

  // Exit from the tray while hidden: logged out and saved as always.
  form_->HideToTray();
  MenuItem("TrayExit")->trigger();
  // The logout reaches the simulator over the link, so the test pumps until it is counted rather
  // than checking at once.
  EXPECT_TRUE(PumpUntil([&] { return sim.Stats().logouts == 1; }));
  EXPECT_FALSE(form_->InTray());
  EXPECT_FALSE(form_->Tray().IsShown());
}

TEST_F(TrayIconTest, CloseGoesToTheTrayOnlyWhenChosenAndTheTrayIsThere) {
  auto& sim = Connected();
  // Each case sets the close-to-tray preference and the tray's presence, and gives the expected
  // tray state after close.
  struct Case {
    const char* what;
    bool closeToTray;
    bool tray;
    bool inTray;
  };
  for (const Case& c : {Case{"close to tray", true, true, true},
                        Case{"no tray on this desktop", true, false, false},
                        Case{"off (the default)", false, true, false}}) {
    SCOPED_TRACE(c.what);
    // A case that ended with a logout leaves the window closed, so it is shown and resynchronised
    // before the next close.
    if (!form_->isVisible()) {
      form_->show();
      ASSERT_TRUE(PumpUntil([&] { return form_->GetSession().Synchronised(); }));
    }
    trayThere = c.tray;
    Apply([&](TrayPreferences& tray) { tray.closeToTray = c.closeToTray; });
    // The baseline is taken per case, so the expected increase is 0 when the window went to the
    // tray and 1 otherwise; for example, "no tray on this desktop" chooses close to tray but still
    // logs out once.
    const auto logouts = sim.Stats().logouts;
    form_->close();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->InTray(), c.inTray);
    Pump(1000);
    EXPECT_EQ(sim.Stats().logouts, logouts + (c.inTray ? 0 : 1));
    // Brings the window back so the next case starts from a visible, logged-in form.
    if (c.inTray) form_->ShowFromTray();
  }
}

TEST_F(TrayIconTest, StartHiddenGoesOnInTheTray) {
  auto& sim = StartSimulator();
  CreateForm();
  Preferences preferences;
  preferences.tray.startHidden = true;
  // The preferences are stored before ShowForm, so start-up reads startHidden from the store.
  ASSERT_EQ(form_->GetPreferencesStore().Save(preferences), "");
  ShowForm();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_->InTray());
  // A hidden start still logs in: the window stays hidden while the session synchronises.
  ASSERT_TRUE(PumpUntil([&] { return form_->GetSession().Synchronised(); }));
  EXPECT_EQ(sim.Stats().loginsAccepted, 1u);
  // section('\n', 1, 1) takes the tooltip's second line, the connection line.
  EXPECT_EQ(form_->Tray().Icon().toolTip().section('\n', 1, 1),
            "Logged in to Front Desk (127.0.0.1)");
}

TEST_F(TrayIconTest, WithoutATrayThereIsNoIconAndStartHiddenShowsTheWindow) {
  // Cleared before the form is created, so the form never sees a tray.
  trayThere = false;
  StartSimulator();
  CreateForm();
  Preferences preferences;
  preferences.tray.startHidden = true;
  ASSERT_EQ(form_->GetPreferencesStore().Save(preferences), "");
  ShowForm();
  // With no tray, startHidden is overridden: the window is shown and no icon is.
  EXPECT_TRUE(form_->isVisible()) << "no way back from a tray that is not there";
  EXPECT_FALSE(form_->Tray().IsShown());
}

}  // namespace
}  // namespace linnet::guitest

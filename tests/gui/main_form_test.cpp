// The main window: start-up against the simulator, layout restore and
// capture, the cool bar or classic menu, the view switches, the enable rules
// and the command wiring.
#include <sys/resource.h>
#include <unistd.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "calls/call_record_mgr.h"
#include "gui_fixture.h"
#include "link/mgnic.h"
#include "platform/registry/registry.h"
#include "platform/udp_socket/udp_socket.h"
#include "platform/win_help/win_help.h"
#include "shell/distribution.h"
#include "support/system_packets.h"
#include "ui/cool_bar.h"
#include "ui/message_boxes.h"
#include "ui/old_sel_pbx_dlg.h"
#include "ui/splitter_bar.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

using MainFormTest = GuiFixture;

ComctlProbe Version(unsigned major, unsigned minor) {
  ComctlProbe probe;
  probe.version.major = major;
  probe.version.minor = minor;
  return probe;
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) {
    if (!action->isVisible()) continue;
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return texts;
}

// --------------------------------------------------------------- start-up

TEST_F(MainFormTest, StartupLogsInWaitsAndRefreshes) {
  auto& sim = StartSimulator();
  pbxsim::SimCall call;
  call.key = {17, 3, 0};
  call.stateB = 2;
  call.aName = "Reception";
  call.aRef = 201;
  call.bName = "Line 1";
  call.bKind = 2;
  call.calledNumber = "9012345";
  call.callingNumber = "201";
  call.stateA = 2;
  sim.AddCall(call);
  CreateForm();
  ShowForm();
  EXPECT_TRUE(form_->Link()->IsLoggedIn());
  ASSERT_TRUE(PumpUntil([&] { return RowsShown(form_->Form().ListView1) == 1; }));
  EXPECT_EQ(sim.Stats().whoIsRequests, 1u);
  EXPECT_EQ(sim.Stats().callListRequests, 1u);
  EXPECT_EQ(form_->windowTitle(), "Linnet [Front Desk]");
  EXPECT_TRUE(form_->Form().CallsRefreshAction->isEnabled());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

// A system's name with control characters (a stranger's, say) reaches the
// title only as U+FFFD.
TEST_F(MainFormTest, ControlCharactersInTheSystemsNameNeverReachTheTitle) {
  auto& sim = StartSimulator();
  pbxsim::SystemIdentity identity;
  identity.name = "Front\x1B]0;x\x07\x9D Desk";
  sim.SetIdentity(identity);
  CreateForm();
  ShowForm();
  ASSERT_TRUE(PumpUntil([&] { return sim.Stats().whoIsRequests == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return form_->windowTitle() != "Linnet"; }));
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Linnet [Front\ufffd]0;x\ufffd\ufffd Desk]"));
}

TEST_F(MainFormTest, StartupWaitsAtLeast350msBeforeIdentifying) {
  auto& sim = StartSimulator();
  std::vector<std::pair<uint32_t, std::string>> log;
  sim.SetLogger([&](const std::string& line) { log.emplace_back(clock_.Now(), line); });
  CreateForm();
  ShowForm();
  sim.SetLogger(nullptr);
  ASSERT_GE(log.size(), 2u);
  // The first entry is the login, a later one the identification request.
  uint32_t loginAt = 0, whoIsAt = 0;
  for (const auto& [at, line] : log) {
    if (loginAt == 0 && line.find("login") != std::string::npos) loginAt = at;
    if (whoIsAt == 0 && line.find("who_is") != std::string::npos) whoIsAt = at;
  }
  ASSERT_NE(loginAt, 0u);
  ASSERT_NE(whoIsAt, 0u);
  EXPECT_GE(whoIsAt - loginAt, TMainForm::kStartupRefreshDelay);
}

TEST_F(MainFormTest, StartupWithoutAnswerIsSilent) {
  CreateForm();
  ShowForm();
  ASSERT_NE(form_->Link(), nullptr);
  EXPECT_FALSE(form_->Link()->IsLoggedIn());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  EXPECT_EQ(form_->windowTitle(), "Linnet");
  EXPECT_EQ(RowsShown(form_->Form().ListView1), 0);
  EXPECT_EQ(RowsShown(form_->Form().ListView2), 0);
  EXPECT_FALSE(form_->Form().CallsRefreshAction->isEnabled());
  EXPECT_TRUE(form_->SocketError().empty());
}

// Such a password would log in and never subscribe: the window would show a
// connected system without calls. It is refused with one message instead.
TEST_F(MainFormTest, PasswordTooLongForTheSystemIsRefusedWithAMessage) {
  const std::string password = testsupport::PasswordWithoutZeroes(230);
  auto& sim = StartSimulator(password);
  arguments_ = {"127.0.0.1", password};
  CreateForm();
  ShowForm();
  EXPECT_FALSE(form_->Link()->IsLoggedIn());
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(MessageBoxes::Shown()[0].text,
            "The password of the telephone system is too long: Linnet can send at most 223 "
            "characters of it. Enter the password with Open... in the File menu.");
  EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Stop);
  // The timed re-login keeps quiet, and nothing ever reaches the system.
  Pump(90000);
  EXPECT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(sim.Stats().loginsAccepted + sim.Stats().loginsRefused, 0u);
}

TEST_F(MainFormTest, SocketThatCannotBeOpenedIsReportedOnce) {
  CreateForm();
  form_->show();
  // No descriptor is left for the link's socket: the lowest free one is the limit.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool done = PumpUntil([this] { return !form_->StartupPending(); });
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(done);

  ASSERT_NE(form_->Link(), nullptr);
  EXPECT_EQ(form_->Link()->SocketHandle(), -1);
  EXPECT_FALSE(form_->SocketError().empty());
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.startsWith("Cannot open the network socket: "));
  EXPECT_EQ(MessageBoxes::Shown()[0].caption, "Linnet");
  EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Stop);
  for (int i = 0; i < 80; ++i) form_->Timer1Timer();  // re-login attempts stay quiet
  EXPECT_EQ(MessageBoxes::Shown().size(), 1u);
}

TEST_F(MainFormTest, ClosingDuringALinkWaitEndsTheLinkAfterTheWait) {
  // The window closes while the link waits for the start-up login, for a
  // re-login in the timer tick and for the identification of Refresh.
  for (int wait = 0; wait < 3; ++wait) {
    SCOPED_TRACE(wait);
    auto& sim = StartSimulator();
    CreateForm();
    uint16_t linkPort = 0;
    const auto closeNow = [this, &linkPort] {
      if (!form_->isVisible()) return;
      linkPort = form_->Link()->LocalPort();
      form_->close();
    };
    if (wait == 0) {
      onSleep_ = closeNow;
      form_->show();
      ASSERT_TRUE(PumpUntil([this] { return !form_->StartupPending(); }));
    } else {
      ShowForm();
      ASSERT_TRUE(form_->Link()->IsLoggedIn());
      onSleep_ = closeNow;
      if (wait == 1) {
        form_->Link()->Logout();
        for (int tick = 0; tick < 80 && form_->isVisible(); ++tick) form_->Timer1Timer();
      } else {
        form_->CallsRefreshActionExecute();
      }
    }
    onSleep_ = nullptr;
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->Link(), nullptr);
    // The link is gone with its socket: its port is free again.
    ASSERT_NE(linkPort, 0);
    UdpSocket probe;
    EXPECT_TRUE(probe.Open(kLoopback, linkPort)) << probe.LastError();
    (void)sim;
    about_.reset();
    dialog_.reset();
    form_.reset();
  }
}

TEST_F(MainFormTest, SocketNotificationWithoutLinkIsIgnored) {
  CreateForm();
  ASSERT_EQ(form_->Link(), nullptr);
  form_->ReceivePending();  // must not crash
  form_->Timer1Timer();
  SUCCEED();
}

TEST_F(MainFormTest, ConstructionPreparesMenusAndStartsTheTimer) {
  CreateForm();
  Ui::TMainForm& ui = form_->Form();
  EXPECT_EQ(ui.Open1->text(), "Open...\tCtrl+O");
  EXPECT_EQ(ui.About1->text(), "About...");
  EXPECT_EQ(ui.ToolButtonFile1->text(), "&File");
  EXPECT_EQ(ui.ToolButtonHelp1->text(), "&Help");
  EXPECT_TRUE(form_->Timer1()->isActive());
  EXPECT_EQ(form_->Timer1()->interval(), 1000);
  EXPECT_EQ(form_->Timer1()->objectName(), "Timer1");
  EXPECT_EQ(form_->Link(), nullptr);
  EXPECT_FALSE(form_->firstRun());
}

// --------------------------------------------------------------- layout

TEST_F(MainFormTest, StoredLayoutIsRestored) {
  WindowLayout layout = WindowLayout::Default();
  layout.SetTop(40);
  layout.SetLeft(30);
  layout.SetHeight(420);
  layout.SetWidth(640);
  layout.SetToolBandWidth(150);
  layout.SetToolBandBreak(false);
  layout.SetMenuBandWidth(90);
  for (size_t i = 0; i < 7; ++i) layout.SetActiveColumnWidth(i, static_cast<int>(41 + i));
  for (size_t i = 0; i < 5; ++i) layout.SetMissedColumnWidth(i, static_cast<int>(61 + i));
  layout.SetMissedPanelHeight(90);
  StoreSettings(layout);
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  // Position and size of the client area, inside any window frame.
  EXPECT_EQ(form_->geometry(), QRect(30, 40, 640, 420));
  EXPECT_EQ(form_->size(), QSize(640, 420));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ui.ListView1->columnWidth(i), 41 + i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ui.ListView2->columnWidth(i), 61 + i);
  EXPECT_EQ(ui.PanelMissedCalls->height(), 90);
  EXPECT_EQ(ui.CoolBar1->BandWidth(0), 90);
  EXPECT_EQ(ui.CoolBar1->BandWidth(1), 150);
  EXPECT_FALSE(ui.CoolBar1->BandBreak(1));
  // Without a break the tool band sits in the menu band's row, after its width.
  EXPECT_EQ(ui.CoolBar1->BandRect(1).top(), ui.CoolBar1->BandRect(0).top());
  EXPECT_EQ(ui.CoolBar1->BandRect(1).left(), 90);
}

TEST_F(MainFormTest, LayoutThatDoesNotFitIsReplacedInFull) {
  for (const auto& [top, left] : std::vector<std::pair<int, int>>{{40, 0}, {0, 40}, {5000, 40}}) {
    WindowLayout layout = WindowLayout::Default();
    layout.SetTop(top);
    layout.SetLeft(left);
    layout.SetWidth(700);
    for (size_t i = 0; i < 7; ++i) layout.SetActiveColumnWidth(i, 33);
    layout.SetMissedPanelHeight(77);
    StoreSettings(layout);
    CreateForm();
    ShowForm();
    Ui::TMainForm& ui = form_->Form();
    EXPECT_EQ(form_->geometry(), QRect(10, 10, 600, 380));
    EXPECT_EQ(form_->size(), QSize(600, 380));
    const int widths[] = {60, 110, 110, 110, 40, 80, 50};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ui.ListView1->columnWidth(i), widths[i]);
    EXPECT_EQ(ui.PanelMissedCalls->height(), 120);
    EXPECT_EQ(form_->Settings().layout, WindowLayout::Default());
    form_->close();
  }
}

TEST_F(MainFormTest, ClosingSavesTheLayoutAsItWas) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_TRUE(form_->Link()->IsLoggedIn());
  Ui::TMainForm& ui = form_->Form();
  form_->setGeometry(55, 66, 620, 410);  // the client area, inside any window frame
  ui.ListView1->setColumnWidth(2, 133);  // as a drag of the header would
  ui.ListView2->setColumnWidth(4, 77);
  ui.PanelMissedCalls->setFixedHeight(101);
  ui.CoolBar1->SetBandWidth(0, 123);
  ui.CoolBar1->SetBandBreak(1, false);
  form_->close();
  EXPECT_EQ(form_->Link(), nullptr);
  PumpUntil([&] { return sim.Stats().logouts == 1; }, 1000);
  EXPECT_EQ(sim.Stats().logouts, 1u);

  Registry registry(RegistryDir());
  auto key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
  ASSERT_TRUE(key.has_value());
  WindowLayout::Bytes bytes{};
  ASSERT_EQ(key->ReadBinary("rdata", bytes.data(), bytes.size()), bytes.size());
  const WindowLayout saved = WindowLayout::FromBytes(bytes);
  EXPECT_EQ(saved.Top(), 66);
  EXPECT_EQ(saved.Left(), 55);
  EXPECT_EQ(saved.Height(), 410);
  EXPECT_EQ(saved.Width(), 620);
  EXPECT_EQ(saved.ActiveColumnWidth(2), 133);
  EXPECT_EQ(saved.ActiveColumnWidth(0), 60);
  EXPECT_EQ(saved.MissedColumnWidth(4), 77);
  EXPECT_EQ(saved.MissedPanelHeight(), 101);
  EXPECT_EQ(saved.MenuBandWidth(), 123);
  EXPECT_TRUE(saved.MenuBandBreak());
  EXPECT_FALSE(saved.ToolBandBreak());
  EXPECT_EQ(key->ReadString("ipaddr"), "127.0.0.1");
  EXPECT_EQ(key->ReadString("showhistory"), "y");
}

TEST_F(MainFormTest, ShowingAgainLoadsAgainAndMakesANewLink) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  form_->close();
  EXPECT_EQ(form_->Link(), nullptr);
  ShowForm();
  ASSERT_NE(form_->Link(), nullptr);
  EXPECT_TRUE(form_->Link()->IsLoggedIn());
  EXPECT_EQ(sim.Stats().loginsAccepted, 2u);
}

// --------------------------------------------------------------- cool bar or menu

TEST_F(MainFormTest, CommonControlsDecideBetweenCoolBarAndMenuBar) {
  struct Case {
    ComctlProbe probe;
    bool classic;
  };
  ComctlProbe missing;
  missing.status = ComctlStatus::NotLoadable;
  const std::vector<Case> cases = {
      {Version(4, 71), true}, {Version(3, 99), true}, {Version(4, 72), false},
      {Version(5, 0), false}, {missing, true},
  };
  for (const Case& c : cases) {
    CreateForm(c.probe);
    ShowForm();
    Ui::TMainForm& ui = form_->Form();
    EXPECT_EQ(form_->classicMenu(), c.classic);
    EXPECT_EQ(ui.MainMenu1->isVisible(), c.classic);
    EXPECT_EQ(ui.CoolBar1->BandVisible(0), !c.classic);
    EXPECT_EQ(ui.CoolBar1->BandVisible(1), !c.classic);
    EXPECT_EQ(ui.ToolBar1->isVisible(), !c.classic);
    EXPECT_EQ(ui.CoolBar1->height(), c.classic ? 0 : ui.CoolBar1->sizeHint().height());
    // State images only with the modern controls.
    FeedCall("1.2", "555");
    const QModelIndex item = ui.ListView1->model()->index(0, 0);
    ASSERT_TRUE(item.isValid());
    EXPECT_EQ(item.data(Qt::DecorationRole).value<QIcon>().isNull(), c.classic);
    EXPECT_TRUE(MessageBoxes::Shown().empty());
    form_->close();
  }
}

TEST_F(MainFormTest, CommonControlsWithoutVersionInfoAsksThenGoesModern) {
  ComctlProbe none;
  none.status = ComctlStatus::NoVersionInfo;
  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);  // the answer changes nothing
  CreateForm(none);
  ShowForm();
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(MessageBoxes::Shown()[0].text, "No Version Info");
  EXPECT_EQ(MessageBoxes::Shown()[0].caption, "Ver: \"comctl32.dll\"");
  EXPECT_EQ(MessageBoxes::Shown()[0].buttons, MessageBoxButtons::OkCancel);
  EXPECT_FALSE(form_->classicMenu());
  EXPECT_TRUE(form_->Form().CoolBar1->BandVisible(1));
}

TEST_F(MainFormTest, MenusAndToolBarsHoldTheirItemsInOrder) {
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  EXPECT_EQ(Texts(ui.File1->actions()),
            (QStringList{"Open...\tCtrl+O", "-", "Refresh\tF5", "Clear Missed Calls", "-",
                         "Show Missed Calls", "Show RAS Calls", "-", "Call History…\tCtrl+H",
                         "Preferences…", "-", "Exit\tAlt+F4"}));
  EXPECT_EQ(Texts(ui.Help1->actions()),
            (QStringList{"Contents\tF1", "Using Help", "-", "About..."}));
  EXPECT_EQ(Texts(ui.ToolBar1->actions()),
            (QStringList{"Open", "-", "Refresh", "-", "Show RAS Calls", "Show Missed Calls", "-",
                         "Clear Missed Calls", "-", "Steal Call", "Call", "-", "Call History…"}));
  for (QAction* action : ui.ToolBar1->actions()) {
    if (action->isSeparator()) {
      EXPECT_EQ(ui.ToolBar1->widgetForAction(action)->width(), 8);
    }
  }
  // The drop-down buttons open their menus.
  ui.ToolButtonFile1->click();
  EXPECT_TRUE(ui.File1->isVisible());
  ui.File1->hide();
  EXPECT_FALSE(ui.ToolButtonFile1->isDown());
  ui.ToolButtonHelp1->click();
  EXPECT_TRUE(ui.Help1->isVisible());
  ui.Help1->hide();
  EXPECT_EQ(Texts(ui.PopupMenu2->actions()),
            (QStringList{"Call", "-", "Clear Missed Calls", "-", "Show Missed Calls"}));
  EXPECT_EQ(ui.PopupMenu1->defaultAction(), ui.StealCall1);
  EXPECT_EQ(ui.PopupMenu2->defaultAction(), ui.Call1);
  EXPECT_TRUE(ui.StealCall1->font().bold());
  EXPECT_TRUE(ui.Call1->font().bold());
}

TEST_F(MainFormTest, ActionsCarryCaptionCategoryHintImageAndCheckMark) {
  CreateForm();
  Ui::TMainForm& ui = form_->Form();
  struct Case {
    QAction* action;
    QString caption, category, hint;
    int image;
    bool checked;
    QList<QKeySequence> shortcuts = {};
  };
  const QKeySequence altF4(Qt::ALT | Qt::Key_F4);
  const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
  const std::vector<Case> cases = {
      {ui.ConChoosePBXAction,
       "Open",
       "File",
       "Choose system to monitor",
       0,
       false,
       {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {ui.CallsRefreshAction,
       "Refresh",
       "File",
       "Immediately refresh the 'Active Calls' list",
       1,
       false,
       {QKeySequence(Qt::Key_F5)}},
      {ui.CallsShowRASAction, "Show RAS Calls", "File", "Toggle the display of RAS calls", 2, true},
      {ui.CallsShowMissedAction, "Show Missed Calls", "File",
       "Toggle the display of the 'Missed Incoming Calls' list", 3, true},
      {ui.CallsClearMissedAction, "Clear Missed Calls", "File",
       "Clear the entries from the 'Missed Incoming Calls' list", 4, false},
      {ui.CallsStealAction, "Steal Call", "File", "Steal the selected call", 5, false},
      {ui.CallsMakeCallAction, "Call", "File", "Make a call to selected missed incoming call", 6,
       false},
      {ui.ConPreferencesAction, "Preferences…", "File", "Change Linnet's preferences", -1, false},
      {ui.ConExitAction, "Exit", "File", "", -1, false, {altF4, ctrlQ}},
      {ui.HelpContentsAction, "Contents", "Help", "", 7, false, {QKeySequence(Qt::Key_F1)}},
      {ui.HelpUsingAction, "Using Help", "Help", "", -1, false},
      {ui.HelpAboutAction, "About", "Help", "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    EXPECT_EQ(c.action->text(), c.caption);
    EXPECT_EQ(c.action->property("category").toString(), c.category);
    EXPECT_EQ(c.action->statusTip(), c.hint);
    if (!c.hint.isEmpty()) {
      EXPECT_EQ(c.action->toolTip(), c.hint);
    }
    EXPECT_EQ(c.action->property("imageIndex").toInt(), c.image);
    EXPECT_EQ(c.action->icon().isNull(), c.image < 0);
    EXPECT_EQ(c.action->isChecked(), c.checked);
    EXPECT_EQ(c.action->shortcuts(), c.shortcuts);
  }
  // The call history's picture is not one of the image list's eight.
  QAction* history = ui.CallsHistoryAction;
  EXPECT_EQ(history->text(), "Call History…");
  EXPECT_EQ(history->property("category").toString(), "File");
  EXPECT_EQ(history->statusTip(), "Show the history of calls");
  EXPECT_EQ(history->toolTip(), "Show the history of calls");
  EXPECT_EQ(history->property("imageIndex").toInt(), -1);
  EXPECT_FALSE(history->icon().isNull());
  EXPECT_EQ(history->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_H)});
  EXPECT_NE(form_->statusBar(), nullptr);
}

// --------------------------------------------------------------- Show Missed Calls

TEST_F(MainFormTest, ShowMissedCallsTakesOrGivesTheRoom) {
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  const int height = form_->height();
  const int room = ui.PanelMissedCalls->height() + ui.Splitter1->height();
  EXPECT_EQ(room, 120 + 4);

  ui.CallsShowMissedAction->trigger();
  EXPECT_FALSE(form_->Settings().showMissedCalls);
  EXPECT_EQ(form_->height(), height - room);
  EXPECT_FALSE(ui.PanelMissedCalls->isVisible());
  EXPECT_FALSE(ui.Splitter1->isVisible());
  EXPECT_FALSE(ui.CallsShowMissedAction->isChecked());
  EXPECT_FALSE(ui.ShowMissedCalls1->isChecked());
  EXPECT_EQ(Texts(ui.PopupMenu1->actions()),
            (QStringList{"Steal Call", "-", "Refresh", "-", "Show Missed Calls"}));

  ui.ShowMissedCallsList1->trigger();  // the pop-up brings the list back
  EXPECT_TRUE(form_->Settings().showMissedCalls);
  EXPECT_EQ(form_->height(), height);
  EXPECT_TRUE(ui.PanelMissedCalls->isVisible());
  EXPECT_TRUE(ui.CallsShowMissedAction->isChecked());
  EXPECT_EQ(Texts(ui.PopupMenu1->actions()), (QStringList{"Steal Call", "-", "Refresh"}));
}

TEST_F(MainFormTest, StoredHiddenMissedListKeepsTheWindowHeight) {
  StoreSettings(std::nullopt, "n");
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  EXPECT_EQ(form_->height(), 380);
  EXPECT_FALSE(form_->Settings().showMissedCalls);
  EXPECT_FALSE(ui.PanelMissedCalls->isVisible());
  EXPECT_FALSE(ui.CallsShowMissedAction->isChecked());
  EXPECT_TRUE(ui.ShowMissedCallsList1->isVisible());
  EXPECT_TRUE(ui.N7->isVisible());
}

TEST_F(MainFormTest, ShowRasCallsWhileLoggedOutOnlyFlipsTheSetting) {
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  ui.CallsShowRASAction->trigger();
  EXPECT_FALSE(form_->Settings().showRasCalls);
  EXPECT_FALSE(ui.CallsShowRASAction->isChecked());
  EXPECT_FALSE(ui.ShowRASCalls1->isChecked());
  ui.ShowRASCalls1->trigger();
  EXPECT_TRUE(form_->Settings().showRasCalls);
  EXPECT_TRUE(ui.CallsShowRASAction->isChecked());
}

TEST_F(MainFormTest, ShowRasCallsWhileLoggedInReloadsTheList) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_TRUE(PumpUntil([&] { return sim.Stats().callListRequests == 1; }));
  const uint64_t requests = sim.Stats().callListRequests;
  form_->Form().CallsShowRASAction->trigger();
  PumpUntil([&] { return sim.Stats().callListRequests > requests; }, 1000);
  EXPECT_EQ(sim.Stats().callListRequests, requests + 1);
}

// --------------------------------------------------------------- enable rules

TEST_F(MainFormTest, EnableRules) {
  auto& sim = StartSimulator();
  CreateForm();
  Ui::TMainForm& ui = form_->Form();
  // Before the first show: no link.
  EXPECT_FALSE(ui.CallsRefreshAction->isEnabled());
  ShowForm();
  EXPECT_TRUE(ui.CallsRefreshAction->isEnabled());
  EXPECT_TRUE(ui.Refresh1->isEnabled());
  form_->Link()->Logout();
  EXPECT_FALSE(ui.CallsRefreshAction->isEnabled());
  EXPECT_FALSE(ui.Refresh2->isEnabled());
  (void)sim;

  // Clear Missed Calls: shown and not empty.
  EXPECT_FALSE(ui.CallsClearMissedAction->isEnabled());
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  EXPECT_TRUE(ui.CallsClearMissedAction->isEnabled());
  ui.CallsShowMissedAction->trigger();
  EXPECT_FALSE(ui.CallsClearMissedAction->isEnabled());
  ui.CallsShowMissedAction->trigger();
  EXPECT_TRUE(ui.ClearMissedCalls2->isEnabled());
  ui.CallsClearMissedAction->trigger();
  EXPECT_EQ(RowsShown(ui.ListView2), 0);
  EXPECT_FALSE(ui.CallsClearMissedAction->isEnabled());

  // Steal and Call: a selected row in their list.
  FeedCall("5.6", "555");
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  EXPECT_FALSE(ui.CallsStealAction->isEnabled());
  EXPECT_FALSE(ui.CallsMakeCallAction->isEnabled());
  SelectRow(ui.ListView1, 0);
  EXPECT_TRUE(ui.CallsStealAction->isEnabled());
  EXPECT_TRUE(ui.StealCall1->isEnabled());
  EXPECT_FALSE(ui.CallsMakeCallAction->isEnabled());
  SelectRow(ui.ListView2, 0);
  EXPECT_TRUE(ui.CallsMakeCallAction->isEnabled());
  // The call ends: its row goes and Steal with it.
  const std::string deleted = "CALL: 5.6 Deleted";
  form_->Manager().HandleCallLine(deleted.data(), deleted.size());
  EXPECT_EQ(RowsShown(ui.ListView1), 0);
  EXPECT_FALSE(ui.CallsStealAction->isEnabled());

  // Always enabled.
  for (QAction* action : {ui.ConChoosePBXAction, ui.CallsShowRASAction, ui.CallsShowMissedAction,
                          ui.ConPreferencesAction, ui.CallsHistoryAction, ui.ConExitAction,
                          ui.HelpContentsAction, ui.HelpUsingAction, ui.HelpAboutAction}) {
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  }
}

TEST_F(MainFormTest, LeavingAListDeselectsItsRow) {
  CreateForm();
  ShowForm();
  form_->activateWindow();
  Ui::TMainForm& ui = form_->Form();
  FeedCall("5.6", "555");
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  ui.ListView1->setFocus(Qt::MouseFocusReason);
  SelectRow(ui.ListView1, 0);
  ui.ListView2->setFocus(Qt::MouseFocusReason);  // focus moves to the other list
  EXPECT_FALSE(HasSelection(ui.ListView1));
  EXPECT_FALSE(ui.CallsStealAction->isEnabled());

  // A pop-up menu does not take the selection away.
  SelectRow(ui.ListView2, 0);
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(ui.ListView2, &popup);
  EXPECT_TRUE(HasSelection(ui.ListView2));
  QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(ui.ListView2, &tab);
  EXPECT_FALSE(HasSelection(ui.ListView2));
}

// --------------------------------------------------------------- commands

TEST_F(MainFormTest, HeaderClickSortsThroughTheManager) {
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  FeedCall("1.1", "300");
  FeedCall("1.2", "100");
  FeedCall("1.3", "200");
  EXPECT_FALSE(ui.ListView1->isSortingEnabled());
  const auto numbers = [&] {
    QStringList texts;
    for (int i = 0; i < RowsShown(ui.ListView1); ++i) texts << TextShown(ui.ListView1, i, 2);
    return texts;
  };
  QHeaderView* header = ui.ListView1->header();
  const QPoint number(header->sectionViewportPosition(2) + header->sectionSize(2) / 2,
                      header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, number);
  EXPECT_EQ(numbers(), (QStringList{"100", "200", "300"}));
  EXPECT_TRUE(form_->Manager().SortDirection1(2));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, number, 1000);  // not a double click
  EXPECT_EQ(numbers(), (QStringList{"300", "200", "100"}));
}

TEST_F(MainFormTest, OpenWithUnchangedEntriesLogsInAgainAndRefreshes) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_TRUE(form_->Link()->IsLoggedIn());
  QTimer::singleShot(0, dialog_.get(), [this] {
    EXPECT_EQ(dialog_->Edit1()->text(), "127.0.0.1");
    EXPECT_EQ(dialog_->Edit2()->text(), "lanterns");
    dialog_->FormActivate();
    dialog_->OKBtn()->click();
  });
  form_->Form().ConChoosePBXAction->trigger();
  PumpUntil([&] { return sim.Stats().callListRequests == 2; });
  EXPECT_EQ(sim.Stats().logouts, 1u);
  EXPECT_EQ(sim.Stats().loginsAccepted, 2u);
  EXPECT_EQ(sim.Stats().whoIsRequests, 2u);
  EXPECT_EQ(sim.Stats().callListRequests, 2u);
  EXPECT_TRUE(form_->Link()->IsLoggedIn());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(MainFormTest, OpenTakesANewPasswordAfterTheTrial) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  sim.SetPassword("candles");
  QTimer::singleShot(0, dialog_.get(), [this] {
    dialog_->FormActivate();
    dialog_->Edit2()->setText("candles");
    dialog_->OKBtn()->click();
  });
  form_->ConChoosePBXActionExecute();
  EXPECT_EQ(form_->Settings().Password(), "candles");
  EXPECT_TRUE(form_->Link()->IsLoggedIn());
  form_->close();
  Registry registry(RegistryDir());
  auto key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
  ASSERT_TRUE(key.has_value());
  EXPECT_NE(key->ReadString("key"), "");
  EXPECT_NE(key->ReadString("key"), "candles");  // kept scrambled
}

TEST_F(MainFormTest, OpenCancelledChangesNothing) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  QTimer::singleShot(0, dialog_.get(), [this] {
    dialog_->Edit1()->setText("127.0.0.5");
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  });
  form_->ConChoosePBXActionExecute();
  EXPECT_EQ(form_->Settings().systemAddress, kLoopback);
  EXPECT_EQ(sim.Stats().logouts, 0u);
  EXPECT_EQ(sim.Stats().loginsAccepted, 1u);
}

TEST_F(MainFormTest, FailedTrialShowsNoResponseAndStaysOpen) {
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  sim.SetPassword("candles");  // the stored password no longer works
  int attempts = 0;
  std::function<void()> step = [&] {
    ++attempts;
    dialog_->FormActivate();
    if (attempts == 1) {
      dialog_->Edit2()->setText("wrong");
      dialog_->OKBtn()->click();  // fails: the dialog stays open
      EXPECT_TRUE(dialog_->isVisible());
      ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
      EXPECT_EQ(MessageBoxes::Shown()[0].text, "No Response from IP address.");
      EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Stop);
      dialog_->CancelBtnClick();
    }
  };
  QTimer::singleShot(0, dialog_.get(), step);
  form_->ConChoosePBXActionExecute();
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(form_->Link()->IsLoggedIn());
  EXPECT_EQ(form_->Settings().Password(), "lanterns");  // Cancel kept the settings
}

TEST_F(MainFormTest, AboutRunsTheAboutBox) {
  CreateForm();
  QTimer::singleShot(0, about_.get(), [this] {
    EXPECT_TRUE(about_->isVisible());
    QTest::keyClick(about_.get(), Qt::Key_Escape);
  });
  form_->Form().HelpAboutAction->trigger();
  EXPECT_FALSE(about_->isVisible());
}

TEST_F(MainFormTest, ExitClosesAndSaves) {
  CreateForm();
  ShowForm();
  form_->Form().CallsShowRASAction->trigger();
  form_->Form().ConExitAction->trigger();
  EXPECT_FALSE(form_->isVisible());
  Registry registry(RegistryDir());
  auto key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ReadString("showras"), "n");
}

TEST_F(MainFormTest, EndOfSessionWritesTheRestartEntry) {
  CreateForm();
  form_->RegisterRestart();
  Registry registry(RegistryDir());
  auto key = registry.OpenKeyReadOnly(RegistryHive::CurrentUser,
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  ASSERT_TRUE(key.has_value());
  const std::string entry = key->ReadString("MyApp");
  ASSERT_GE(entry.size(), 2u);
  EXPECT_EQ(entry.front(), '"');
  EXPECT_EQ(entry.back(), '"');
}

TEST_F(MainFormTest, AltFAndAltHDropTheMenusDown) {
  CreateForm();
  ShowForm();
  Ui::TMainForm& ui = form_->Form();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.File1->isVisible(); }, 2000));
  EXPECT_EQ(ui.File1->pos(),
            ui.ToolButtonFile1->mapToGlobal(QPoint(0, ui.ToolButtonFile1->height())));
  ui.File1->hide();
  QTest::keyClick(form_.get(), Qt::Key_H, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.Help1->isVisible(); }, 2000));
  ui.Help1->hide();
}

TEST_F(MainFormTest, HelpCommandsOpenTheHelpWindow) {
  CreateForm();
  EXPECT_NE(form_->HelpFile().find("Linnet"), std::string::npos);
  form_->Form().HelpContentsAction->trigger();
  ASSERT_NE(GetHelpWindow(), nullptr);
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  WinHelp(form_->HelpFile(), HELP_QUIT, 0);
  form_->Form().HelpUsingAction->trigger();
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  WinHelp(form_->HelpFile(), HELP_QUIT, 0);
}

// The shipped English help opens in the C and POSIX locales and in languages
// without a help file of their own.
TEST_F(MainFormTest, HelpOpensWhateverTheLocale) {
  const QByteArray saved = qgetenv("LC_ALL");
  // German locales have a help file of their own; French falls back on the English one.
  const std::pair<const char*, const char*> cases[] = {{"C", "Linnet Help"},
                                                       {"POSIX", "Linnet Help"},
                                                       {"C.UTF-8", "Linnet Help"},
                                                       {"de_DE.UTF-8", "Linnet-Hilfe"},
                                                       {"fr_FR", "Linnet Help"}};
  for (const auto& [locale, title] : cases) {
    SCOPED_TRACE(locale);
    qputenv("LC_ALL", locale);
    CreateForm();
    form_->Form().HelpContentsAction->trigger();
    ASSERT_NE(GetHelpWindow(), nullptr);
    EXPECT_EQ(GetHelpWindow()->windowTitle(), title);
    WinHelp(form_->HelpFile(), HELP_QUIT, 0);
  }
  qputenv("LC_ALL", saved);
}

TEST_F(MainFormTest, CommandLineReplacesTheSystemForThisRunAndSavesNothing) {
  arguments_ = {"127.0.0.1", "candles"};
  CreateForm();
  ShowForm();
  EXPECT_EQ(form_->Settings().Password(), "candles");
  form_->Form().CallsShowRASAction->trigger();
  form_->close();
  Registry registry(RegistryDir());
  auto key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ReadString("showras"), "");  // nothing written in this run
}

TEST_F(MainFormTest, TimerTicksTheCalls) {
  CreateForm();
  FeedCall("5.6", "555");
  const QString before = TextShown(form_->Form().ListView1, 0, 6);
  form_->Timer1Timer();
  EXPECT_NE(TextShown(form_->Form().ListView1, 0, 6), before);
}

}  // namespace
}  // namespace linnet::guitest

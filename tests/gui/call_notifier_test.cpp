// Desktop notifications against a recording notification server on a private
// bus: the exact arguments, one per call, withdrawal, the actions (pick up,
// call back, show), coalescing, the preferences, the server's capabilities,
// and the connection lost and restored.
#include "ui/call_notifier.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "bus_fixture.h"
#include "journal/sqlite_journal_store.h"
#include "recording_notifications.h"
#include "recording_sibling.h"
#include "shell/preferences.h"
#include "ui/journal_desk.h"
#include "ui/notification_client.h"
#include "ui/phonebook_service.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

// Every Shown, Closed and qWaitFor below polls for up to this long before giving up.
constexpr int kBusWaitMs = 5000;  // real time: messages travel through dbus-daemon

// An incoming call ringing at Sales, from 01632960456 (Harper); the same
// answered; gone.
std::string Ringing(const std::string& key, const std::string& number = "01632960456",
                    const std::string& name = "Harper", const std::string& at = "Sales") {
  // Only the key, the place rung (at), the number and the name in parentheses vary. Every other
  // field stays fixed, with the first field set to 1 here.
  return "CALL: " + key + " xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Line 2\" (2.0) xxxx=\"" + at +
         "\" [] (0.0) xxxxxxxxx=305 () xxxxxxxxxx=" + number + " (" + name +
         ") xxxxxxxx=1 Time=2000 xxxxxx=1";
}
std::string Answered(const std::string& key) {
  // This differs from Ringing in the first field (2), the time (4000) and the last field (2), and
  // it ends the ringing of that key.
  return "CALL: " + key +
         " xxxxx=2 xxx=0 xxxxx=0.0 xxxx=\"Line 2\" (2.0) xxxx=\"Sales\" [] (0.0) xxxxxxxxx=305 () "
         "xxxxxxxxxx=01632960456 (Harper) xxxxxxxx=1 Time=4000 xxxxxx=2";
}
// A Deleted line removes the call. After a ringing line with no answer, the tests below treat the
// call as missed.
std::string Gone(const std::string& key) { return "CALL: " + key + " Deleted"; }

class CallNotifierTest : public BusFixture {
 protected:
  // The server first, so the window finds its capabilities.
  void Start(QStringList capabilities = {"actions", "body"}) {
    // The server gets its own connection and must own its name before the window is created.
    server = std::make_unique<RecordingNotifications>(bus.Connect("notifications"),
                                                      std::move(capabilities));
    ASSERT_TRUE(server->registered);
    CreateForm();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form_->Notifications().CapabilitiesKnown(); }, kBusWaitMs));
  }
  void Line(const std::string& line) {
    // This hands one line to the manager as the link would, then calls ShowLists so the lists
    // reflect it.
    form_->Manager().HandleCallLine(line.data(), line.size());
    ShowLists();
  }
  bool Shown(size_t count) {
    // This passes once at least count notifications have arrived, so any extra ones do not fail
    // the wait.
    return QTest::qWaitFor([&] { return server->shown.size() >= count; }, kBusWaitMs);
  }
  bool Closed(size_t count) {
    // This is the same as Shown, but it counts the notifications the server was asked to close.
    return QTest::qWaitFor([&] { return server->closed.size() >= count; }, kBusWaitMs);
  }
  // Lets what is under way on the bus arrive (for checks that nothing came).
  void Settle() { QTest::qWait(100); }
  std::unique_ptr<RecordingSibling> Sibling() {
    // The sibling owns Dialpoint on a connection of its own and records each text it is sent.
    auto sibling = std::make_unique<RecordingSibling>(bus.Connect("Dialpoint"), "Dialpoint");
    EXPECT_TRUE(sibling->registered);
    return sibling;
  }

  std::unique_ptr<RecordingNotifications> server;
};

TEST_F(CallNotifierTest, ARingingCallIsNotifiedOnceAndWithdrawnWhenAnswered) {
  Start();
  Line(Ringing("40.2.1"));
  ASSERT_TRUE(Shown(1));
  // This is a copy, so later arrivals in server->shown cannot change the values checked.
  const RecordedNotification shown = server->shown.at(0);
  EXPECT_EQ(shown.application, "Linnet");
  // In the notification standard, replaces 0 asks for a new notification, urgency 2 is critical
  // and timeout 0 keeps it until closed.
  EXPECT_EQ(shown.replaces, 0u);
  EXPECT_EQ(shown.icon, "linnet");
  EXPECT_EQ(shown.summary, "Incoming call");
  EXPECT_EQ(shown.body, QString::fromUtf8("01632960456 — Harper\nRinging at Sales"));
  EXPECT_EQ(shown.actions, (QStringList{"default", "Show Linnet", "pick-up", "Pick up"}));
  EXPECT_EQ(shown.hints.value("category").toString(), "call.incoming");
  EXPECT_EQ(shown.hints.value("urgency").toInt(), 2);
  EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "linnet");
  EXPECT_EQ(shown.timeout, 0);

  Line(Ringing("40.2.1"));  // the same call again: no second notification
  Settle();
  EXPECT_EQ(server->shown.size(), 1u);
  EXPECT_TRUE(form_->Notifier().IsRingingShown("40.2.1"));

  Line(Answered("40.2.1"));
  ASSERT_TRUE(Closed(1));
  // The close names the same id that the server gave the ringing notification.
  EXPECT_EQ(server->closed.at(0), shown.id);
  EXPECT_FALSE(form_->Notifier().IsRingingShown("40.2.1"));
}

TEST_F(CallNotifierTest, PickUpSendsThatCallsKeyToTheSibling) {
  Start();
  auto sibling = Sibling();
  Line(Ringing("40.2.1"));
  Line(Ringing("41.7.1", "01632960999", "Okafor"));
  ASSERT_TRUE(Shown(2));
  // Picking up the second notification sends its own key, 41.7.1, and not the first call's.
  server->Click(server->shown.at(1).id, "pick-up");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sibling->received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(sibling->received, QStringList{"Recall:41.7.1"});
}

TEST_F(CallNotifierTest, PickUpOfACallThatStoppedRingingOrWithoutASiblingSaysSo) {
  Start();
  Line(Ringing("40.2.1"));
  ASSERT_TRUE(Shown(1));
  server->Click(server->shown.at(0).id, "pick-up");  // nobody to pick it up
  ASSERT_TRUE(Shown(2));
  // With no sibling on the bus, the click leads to a further notification saying nothing picked
  // the call up.
  EXPECT_EQ(server->shown.at(1).summary, "Not picked up");
  EXPECT_EQ(server->shown.at(1).body,
            "No telephony application answered to pick up the call 01632960456.");

  auto sibling = Sibling();
  Line(Answered("40.2.1"));  // answered elsewhere as the user clicks
  ASSERT_TRUE(Closed(1));
  // The click on the withdrawn notification is still handled: it reports that the call stopped
  // ringing, and the sibling receives nothing.
  server->Click(server->shown.at(0).id, "pick-up");
  ASSERT_TRUE(Shown(3));
  EXPECT_EQ(server->shown.at(2).body, "The call 01632960456 is no longer ringing.");
  EXPECT_TRUE(sibling->received.isEmpty());
}

TEST_F(CallNotifierTest, AMissedCallCallsBackAndShowsItsRow) {
  Start();
  auto sibling = Sibling();
  int alerts = 0;
  std::vector<std::string> handled;
  // The hooks count the alerts and keep the row that is handed on once the missed call is called
  // back.
  form_->Notifier().Hooks().alert = [&] { ++alerts; };
  form_->Notifier().Hooks().missedCallHandled = [&](const std::vector<std::string>& row) {
    handled = row;
  };
  Line(Ringing("40.2.1"));
  Line(Gone("40.2.1"));
  ASSERT_TRUE(Shown(2));
  ASSERT_TRUE(Closed(1)) << "the ringing one went";
  const RecordedNotification missed = server->shown.at(1);
  // The body of the missed notification ends with the caption in column 0 of the first row of the
  // missed list.
  const QString caption = form_->MissedList().data(form_->MissedList().index(0, 0)).toString();
  EXPECT_EQ(missed.summary, "Missed call");
  EXPECT_EQ(missed.body, QString::fromUtf8("01632960456 — Harper\nAt Sales, ") + caption);
  EXPECT_EQ(missed.actions, (QStringList{"default", "Show", "call-back", "Call back"}));
  EXPECT_EQ(missed.hints.value("category").toString(), "call.unanswered");
  EXPECT_EQ(alerts, 1);

  // Another missed row above it; the click shows this one's.
  Line(Ringing("41.7.1", "01632960999", "Okafor"));
  Line(Gone("41.7.1"));
  ASSERT_TRUE(Shown(4));
  // The selection is cleared first, so the later check proves the default action selected the row.
  form_->Form().ListView2->clearSelection();
  server->Click(missed.id, "default");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasSelection(form_->Form().ListView2); }, kBusWaitMs));
  EXPECT_TRUE(form_->isVisible());
  const QModelIndexList selected = form_->Form().ListView2->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  // Column 2 of the one selected row holds the clicked call's number, not the number of the newer
  // call listed above it.
  EXPECT_EQ(TextShown(form_->Form().ListView2, selected.at(0).row(), 2), "01632960456");

  server->Click(missed.id, "call-back");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sibling->received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(sibling->received, QStringList{"Dial:01632960456"});
  // The handled row has five fields, and the third is the number that was dialled.
  ASSERT_EQ(handled.size(), 5u);
  EXPECT_EQ(handled.at(2), "01632960456");
  // Calling back also withdraws the missed notification.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::find(server->closed.begin(), server->closed.end(), missed.id) !=
               server->closed.end();
      },
      kBusWaitMs));
}

TEST_F(CallNotifierTest, MoreThanAFewInASecondAreSummedUpAtTheNextTick) {
  Start();
  for (int call = 1; call <= 6; ++call) {
    // Six calls arrive within one second, keyed 51.1.1 to 56.1.1, from numbers ending 1 to 6.
    Line(Ringing("5" + std::to_string(call) + ".1.1", "0163296000" + std::to_string(call),
                 "Caller " + std::to_string(call)));
  }
  // Only the first kBurst calls are notified singly, and the rest are held. The summary below
  // names calls 5 and 6 once call 4 is answered, so three are held and kBurst is 3.
  ASSERT_TRUE(Shown(CallNotifier::kBurst));
  Settle();
  EXPECT_EQ(server->shown.size(), static_cast<size_t>(CallNotifier::kBurst));
  Line(Answered("54.1.1"));  // answered before the summary: left out of it
  // Timer1Timer stands in for the next tick, which sends one summary of the held calls that still
  // ring.
  form_->Timer1Timer();
  ASSERT_TRUE(Shown(CallNotifier::kBurst + 1));
  Settle();
  ASSERT_EQ(server->shown.size(), static_cast<size_t>(CallNotifier::kBurst + 1));
  const RecordedNotification summary = server->shown.back();
  EXPECT_EQ(summary.summary.toStdString(), "2 incoming calls");
  EXPECT_EQ(summary.body.toStdString(),
            "01632960005 \u2014 Caller 5 at Sales\n01632960006 \u2014 Caller 6 at Sales");
  EXPECT_EQ(summary.actions, (QStringList{"default", "Show Linnet"}));
}

TEST_F(CallNotifierTest, ASummaryIsWithdrawnWhenNoneOfItsCallsRings) {
  Start();
  // Five identical Harper calls, keyed 61.1.1 to 65.1.1, leave 64.1.1 and 65.1.1 for the summary.
  for (int call = 1; call <= 5; ++call) Line(Ringing("6" + std::to_string(call) + ".1.1"));
  form_->Timer1Timer();
  ASSERT_TRUE(Shown(CallNotifier::kBurst + 1));
  const RecordedNotification summary = server->shown.back();
  EXPECT_EQ(summary.summary, "2 incoming calls");
  EXPECT_EQ(summary.body, QString::fromUtf8("01632960456 — Harper at Sales\n"
                                            "01632960456 — Harper at Sales"));
  // One of the two summed calls is answered, but the summary stays up because 65.1.1 still rings.
  Line(Answered("64.1.1"));
  Settle();
  EXPECT_TRUE(std::find(server->closed.begin(), server->closed.end(), summary.id) ==
              server->closed.end());
  // Once the last summed call is gone, the summary is closed.
  Line(Gone("65.1.1"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::find(server->closed.begin(), server->closed.end(), summary.id) !=
               server->closed.end();
      },
      kBusWaitMs));
}

TEST_F(CallNotifierTest, ThePreferencesChooseWhatNotifies) {
  Start();
  struct Case {
    const char* what;
    std::function<void(NotificationPreferences&)> set;
    bool incoming;
    bool missed;
  };
  const std::vector<Case> cases = {
      {"my extensions without Sales", [](auto& p) { p.myExtensions = {"Reception"}; }, false,
       false},
      {"my extensions with Sales",
       [](auto& p) {
         p.myExtensions = {"Reception", "Sales"};
       },
       true, true},
      {"quiet", [](auto& p) { p.quiet = true; }, false, false},
      {"no incoming", [](auto& p) { p.incomingCalls = false; }, false, true},
      {"no missed", [](auto& p) { p.missedCalls = false; }, true, false},
  };
  // Each case uses a new key (71.1.1, 72.1.1, and so on), so no call is taken for one seen before.
  int key = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preferences preferences;
    c.set(preferences.notifications);
    form_->ApplyPreferences(preferences);
    const size_t before = server->shown.size();
    const std::string callKey = std::to_string(++key) + ".1.1";
    Line(Ringing(callKey));
    Line(Gone(callKey));
    // One ringing line and one Deleted line can add at most one incoming and one missed
    // notification.
    const size_t expected = before + (c.incoming ? 1 : 0) + (c.missed ? 1 : 0);
    if (expected > before) {
      ASSERT_TRUE(Shown(expected));
    }
    Settle();
    ASSERT_EQ(server->shown.size(), expected);
    if (c.missed) {
      EXPECT_EQ(server->shown.back().summary, "Missed call");
    }
    if (c.incoming) {
      EXPECT_EQ(server->shown.at(before).summary, "Incoming call");
    }
    form_->Timer1Timer();  // a new second for the next case
    Pump(1000);
  }
}

TEST_F(CallNotifierTest, TheServersCapabilitiesAreHonoured) {
  Start({"body", "body-markup"});
  // The name carries &, < and >, so the escaping needed by a body-markup server becomes visible in
  // the body.
  Line(Ringing("40.2.1", "01632960456", "Harper & <Sons>"));
  ASSERT_TRUE(Shown(1));
  // The server does not list "actions" among its capabilities, so the notification carries none.
  EXPECT_TRUE(server->shown.at(0).actions.isEmpty()) << "this server shows no actions";
  EXPECT_EQ(server->shown.at(0).body,
            QString::fromUtf8("01632960456 — Harper &amp; &lt;Sons&gt;\nRinging at Sales"));
}

TEST_F(CallNotifierTest, WithoutAServerNothingBreaks) {
  CreateForm();
  Line(Ringing("40.2.1"));
  Line(Gone("40.2.1"));
  form_->Timer1Timer();
  Settle();
  EXPECT_FALSE(form_->Notifications().CapabilitiesKnown());
  EXPECT_EQ(RowsShown(form_->Form().ListView2), 1);
}

TEST_F(CallNotifierTest, AConnectionLostForLongerThanThePreferenceThenRestored) {
  auto& sim = StartSimulator();
  Start();
  ShowForm();
  // The connection is lost only after a session that was synchronised.
  ASSERT_TRUE(PumpUntil([&] { return form_->GetSession().Synchronised(); }));
  Preferences preferences;
  preferences.notifications.lostAfterSeconds = 60;
  form_->ApplyPreferences(preferences);

  sim.Silence(100000);
  int second = 0;
  // Each step pumps one second of events and then ticks the timer, so the step count equals the
  // seconds since the simulator fell silent.
  for (; second < 120 && !form_->Notifier().ConnectionLostShown(); ++second) {
    Pump(1000);
    form_->Timer1Timer();
  }
  EXPECT_EQ(second, 60) << "a minute after the last word";
  ASSERT_TRUE(Shown(1));
  const RecordedNotification lost = server->shown.at(0);
  EXPECT_EQ(lost.summary, "Connection lost");
  EXPECT_EQ(lost.body, "Logged in to Front Desk (127.0.0.1)");
  EXPECT_EQ(lost.hints.value("category").toString(), "network.disconnected");

  // The link tries again until the system answers, then takes the call list.
  for (second = 0; second < 200 && form_->Notifier().ConnectionLostShown(); ++second) {
    Pump(1000);
    form_->Timer1Timer();
  }
  ASSERT_TRUE(Shown(2));
  const RecordedNotification restored = server->shown.at(1);
  EXPECT_EQ(restored.summary, "Connection restored");
  // The restored notification replaces the lost one in place by naming its id.
  EXPECT_EQ(restored.replaces, lost.id);
  EXPECT_EQ(restored.body, "Logged in to Front Desk (127.0.0.1)");
}

TEST_F(CallNotifierTest, ACallerTheContactsKnowIsNamedFromThem) {
  Start();
  PhonebookPreferences contacts;
  contacts.region = "GB";
  contacts.ownEntries = {{"01632960456", "Ines Harper", "Harper & Sons"}};
  form_->Phonebook().Apply(contacts);
  // Waiting until the phonebook is idle makes sure the own entry is in effect before the call
  // arrives.
  form_->Phonebook().WaitUntilIdle();
  Line(Ringing("40.2.1"));
  ASSERT_TRUE(Shown(1));
  EXPECT_EQ(
      server->shown.at(0).body,
      QString::fromUtf8("01632960456 \u2014 Ines Harper \u2014 Harper & Sons\nRinging at Sales"));
  Line(Ringing("41.7.1", "01632960999", "Okafor"));  // unknown: the system's own name
  ASSERT_TRUE(Shown(2));
  EXPECT_EQ(server->shown.at(1).body,
            QString::fromUtf8("01632960999 \u2014 Okafor\nRinging at Sales"));
}

// The window records the calls: calling back from a notification handles that
// missed call in the journal, as the Call command does.
class CallNotifierJournalTest : public CallNotifierTest {
 protected:
  void SetUp() override {
    CallNotifierTest::SetUp();
    // The journal file lives in this fixture's temporary folder and is named through
    // LINNET_JOURNAL before any window is created.
    journalPath_ = QDir(journalDir_.path()).filePath("journal.sqlite3").toStdString();
    qputenv("LINNET_JOURNAL", QByteArray::fromStdString(journalPath_));
    recordJournal_ = true;
  }
  void TearDown() override {
    CallNotifierTest::TearDown();
    // The variable is removed only after the base TearDown has run.
    qunsetenv("LINNET_JOURNAL");
  }
  // The numbers of the missed calls not yet handled.
  std::vector<std::string> Unhandled() {
    // Flushing the writer lets a separately opened store see every recorded call.
    EXPECT_TRUE(form_->Journal()->Recording().Writer().Flush());
    JournalStatus status;
    auto store = SqliteJournalStore::Open(journalPath_, {}, status);
    std::vector<JournalMissedEntry> missed;
    EXPECT_TRUE(store && store->UnhandledMissed(0, missed).IsOk()) << status.message;
    std::vector<std::string> numbers;
    for (const JournalMissedEntry& entry : missed) numbers.push_back(entry.number);
    // The numbers are sorted so the comparisons do not depend on the store's order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  QTemporaryDir journalDir_;
  std::string journalPath_;
};

TEST_F(CallNotifierJournalTest, CallingBackFromANotificationHandlesThatMissedCallOnly) {
  Start();
  ShowForm();
  ASSERT_NE(form_->Journal(), nullptr);
  Preferences preferences;
  preferences.notifications.incomingCalls = false;  // only the two missed ones
  form_->ApplyPreferences(preferences);
  Line(Ringing("40.2.1"));
  Line(Gone("40.2.1"));
  Line(Ringing("41.7.1", "01632960999", "Okafor"));
  Line(Gone("41.7.1"));
  ASSERT_TRUE(Shown(2));
  const RecordedNotification first = server->shown.at(0);
  ASSERT_EQ(first.summary, "Missed call");
  ASSERT_TRUE(first.body.startsWith("01632960456")) << first.body.toStdString();
  ASSERT_EQ(Unhandled(), (std::vector<std::string>{"01632960456", "01632960999"}));

  // No telephony application took the number: nothing is handled.
  server->Click(first.id, "call-back");
  // Without a sibling, the click yields a Not called back notification and handles nothing.
  ASSERT_TRUE(Shown(3));
  EXPECT_EQ(server->shown.at(2).summary, "Not called back");
  EXPECT_EQ(Unhandled(), (std::vector<std::string>{"01632960456", "01632960999"}));

  auto sibling = Sibling();
  server->Click(first.id, "call-back");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sibling->received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(sibling->received, QStringList{"Dial:01632960456"});
  // Only the clicked call's number is handled, and the other missed call stays unhandled.
  EXPECT_EQ(Unhandled(), std::vector<std::string>{"01632960999"});
  // The row stays in the list, as after the Call command.
  EXPECT_EQ(form_->MissedList().rowCount(), 2);
}

}  // namespace
}  // namespace linnet::guitest

// The Preferences dialog on its own and from the main window's File menu: what
// it shows and gives back, OK storing and applying at once, Cancel changing
// nothing, the autostart entry written and removed; and the keyboard
// shortcuts of the window's commands.
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "gui_fixture.h"
#include "link/mgnic.h"
#include "platform/registry/registry.h"
#include "platform/win_help/win_help.h"
#include "ui/message_boxes.h"
#include "ui/preferences_dialog.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

using PreferencesDialogTest = GuiFixture;

// Reads the file as raw bytes with no newline translation, so comparisons see its exact content;
// if the file cannot be opened, the result is an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the first two pages show, away from the defaults, and parts they do not
// show (the journal's page has its own tests).
Preferences ChangedPreferences() {
  Preferences preferences;
  preferences.notifications.incomingCalls = false;
  preferences.notifications.missedCalls = true;
  preferences.notifications.connection = false;
  preferences.notifications.myExtensions = {"201", "202"};
  preferences.notifications.quiet = true;
  preferences.notifications.lostAfterSeconds = 45;  // not a whole minute
  // The three values are, in order, the states of the checks read below: tray icon off, close to
  // tray on, start hidden on.
  preferences.tray = {false, true, true};
  preferences.startAtLogin = true;
  preferences.journal.retentionDays = 30;
  preferences.phonebook.region = "DE";
  preferences.phonebook.ownEntries = {{"201", "Reception", ""}};
  return preferences;
}

// Looks the control up by its object name. The check is non-fatal because gtest's ASSERT macros
// can only be used in functions returning void, so a missing name records a failure and yields
// nullptr.
template <typename Widget>
Widget* Control(const PreferencesDialog& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

QCheckBox* Check(const PreferencesDialog& dialog, const char* name) {
  return Control<QCheckBox>(dialog, name);
}

// Runs `edit` on the Preferences dialog once the window has opened it, then
// presses OK or Cancel.
void WhenTheDialogOpens(std::function<void(PreferencesDialog&)> edit,
                        QDialogButtonBox::StandardButton press) {
  // A zero-delay single shot runs inside the modal loop that the caller's next call enters. It
  // must therefore be queued before the action that opens the dialog. A failed ASSERT only leaves
  // this lambda.
  QTimer::singleShot(0, qApp, [edit = std::move(edit), press] {
    auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    edit(*dialog);
    // Clicking the button ends the modal loop, so the call that opened the dialog returns; without
    // it the test would block.
    dialog->ButtonBox()->button(press)->click();
  });
}

TEST_F(PreferencesDialogTest, ShowsEveryPreferenceOfItsPagesAndGivesThemBack) {
  const Preferences current = ChangedPreferences();
  PreferencesDialog dialog(current);
  EXPECT_EQ(dialog.windowTitle(), "Linnet Preferences");
  // This is fatal because item(2) would be null with fewer pages.
  ASSERT_EQ(dialog.PageList()->count(), 3);
  EXPECT_EQ(dialog.PageList()->item(0)->text(), "Notifications");
  EXPECT_EQ(dialog.PageList()->item(1)->text(), "Tray and Log-in");
  EXPECT_EQ(dialog.PageList()->item(2)->text(), "Journal");
  EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.Page("NotificationsPage"));
  // Choosing row 1 of the list switches the stacked pages to the desktop page.
  dialog.PageList()->setCurrentRow(1);
  EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.Page("DesktopPage"));

  EXPECT_FALSE(Check(dialog, "IncomingCallsCheck")->isChecked());
  EXPECT_TRUE(Check(dialog, "MissedCallsCheck")->isChecked());
  EXPECT_FALSE(Check(dialog, "ConnectionCheck")->isChecked());
  // 45 seconds shows as 1 minute, yet the untouched comparison below still expects 45, so the
  // stored seconds survive while the minutes are not edited.
  EXPECT_EQ(Control<QSpinBox>(dialog, "LostAfterMinutes")->value(), 1);
  // The extensions list is shown joined with a comma and a space.
  EXPECT_EQ(Control<QLineEdit>(dialog, "MyExtensionsEdit")->text(), "201, 202");
  EXPECT_TRUE(Check(dialog, "QuietCheck")->isChecked());
  EXPECT_FALSE(Check(dialog, "ShowTrayIconCheck")->isChecked());
  EXPECT_TRUE(Check(dialog, "CloseToTrayCheck")->isChecked());
  EXPECT_TRUE(Check(dialog, "StartHiddenCheck")->isChecked());
  EXPECT_TRUE(Check(dialog, "StartAtLoginCheck")->isChecked());
  // Untouched, everything comes back as it was, the 45 seconds included, and
  // what no page shows passes through.
  EXPECT_EQ(dialog.GetPreferences(), current);

  Check(dialog, "IncomingCallsCheck")->setChecked(true);
  Check(dialog, "MissedCallsCheck")->setChecked(false);
  Check(dialog, "ConnectionCheck")->setChecked(true);
  Control<QSpinBox>(dialog, "LostAfterMinutes")->setValue(3);
  // This parses to {"205", "206"}: semicolons and spaces separate entries just as commas do,
  // surrounding blanks are trimmed, and the repeated 205 is dropped, keeping first-seen order.
  Control<QLineEdit>(dialog, "MyExtensionsEdit")->setText(" 205;206 205 ");
  Check(dialog, "QuietCheck")->setChecked(false);
  Check(dialog, "ShowTrayIconCheck")->setChecked(true);
  Check(dialog, "CloseToTrayCheck")->setChecked(false);
  Check(dialog, "StartHiddenCheck")->setChecked(false);
  Check(dialog, "StartAtLoginCheck")->setChecked(false);
  Preferences expected = current;
  // Fields in order: incoming calls, missed calls, connection, extensions, quiet, and lost-after
  // seconds; 3 minutes give 3 × 60 = 180.
  expected.notifications = {true, false, true, {"205", "206"}, false, 180};
  expected.tray = {true, false, false};
  expected.startAtLogin = false;
  EXPECT_EQ(dialog.GetPreferences(), expected);
}

TEST_F(PreferencesDialogTest, ControlsThatCannotActAreGreyedOut) {
  PreferencesDialog dialog(Preferences::Defaults());
  auto* kinds = Control<QGroupBox>(dialog, "KindsGroup");
  auto* extensions = Control<QLineEdit>(dialog, "MyExtensionsEdit");
  auto* minutes = Control<QSpinBox>(dialog, "LostAfterMinutes");
  EXPECT_TRUE(kinds->isEnabled());
  EXPECT_TRUE(extensions->isEnabled());
  EXPECT_TRUE(minutes->isEnabled());
  // Unchecking Connection greys out only the minutes; the kinds group and the extensions stay
  // enabled until quiet is checked.
  Check(dialog, "ConnectionCheck")->setChecked(false);
  EXPECT_FALSE(minutes->isEnabled());  // the threshold belongs to that kind
  Check(dialog, "QuietCheck")->setChecked(true);
  EXPECT_FALSE(kinds->isEnabled());  // quiet mode silences every kind
  EXPECT_FALSE(extensions->isEnabled());

  EXPECT_TRUE(Check(dialog, "CloseToTrayCheck")->isEnabled());
  // Turning off the tray icon greys out both tray-dependent checks but leaves start-at-login
  // usable.
  Check(dialog, "ShowTrayIconCheck")->setChecked(false);
  EXPECT_FALSE(Check(dialog, "CloseToTrayCheck")->isEnabled());  // no icon to come back from
  EXPECT_FALSE(Check(dialog, "StartHiddenCheck")->isEnabled());
  EXPECT_TRUE(Check(dialog, "StartAtLoginCheck")->isEnabled());
}

TEST_F(PreferencesDialogTest, AnExtensionItCannotTakeKeepsTheDialogOpen) {
  PreferencesDialog dialog(Preferences::Defaults());
  dialog.show();
  // Moving to the second page first lets the test see the dialog return to the notifications page
  // on the error.
  dialog.PageList()->setCurrentRow(1);
  auto* extensions = Control<QLineEdit>(dialog, "MyExtensionsEdit");
  // The 33 sevens are one over the 32-character limit named in the message; the valid "201" before
  // them is not mentioned.
  extensions->setText("201, " + QString(33, '7'));
  // This empties the record of shown message boxes, so the count below covers only this OK.
  MessageBoxes::ClearShown();
  dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(MessageBoxes::Shown()[0].text,
            "My extensions: \"777777777777777777777777777777777\" is not an extension (at most "
            "32 characters).");
  EXPECT_EQ(MessageBoxes::Shown()[0].caption, "Linnet");
  EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Warning);
  // The page with the entry is shown, the entry focused.
  EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.Page("NotificationsPage"));
  EXPECT_EQ(dialog.focusWidget(), extensions);

  extensions->setText("201");
  dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PreferencesDialogTest, OkStoresAndAppliesAtOnceAndWritesTheAutostartEntry) {
  CreateForm();
  ShowForm();
  std::vector<Preferences> previous;
  // The signal carries the preferences as they were before the change, so each OK appends the old
  // state.
  QObject::connect(form_.get(), &TMainForm::PreferencesChanged,
                   [&previous](const Preferences& before) { previous.push_back(before); });
  int saves = 0;
  // The hook counts each store of the settings registry during the test.
  form_->GetRegistry().SetBeforeRenameHook([&saves] { ++saves; });
  const Autostart autostart = TestAutostart();
  // No autostart file exists at the start, so the file checked later can only come from OK.
  EXPECT_FALSE(std::filesystem::exists(autostart.UserFile()));

  WhenTheDialogOpens(
      [](PreferencesDialog& dialog) {
        // A fresh form holds the defaults, and the dialog opens with them.
        EXPECT_EQ(dialog.GetPreferences(), Preferences::Defaults());
        Check(dialog, "MissedCallsCheck")->setChecked(false);
        Control<QLineEdit>(dialog, "MyExtensionsEdit")->setText("201,202");
        Check(dialog, "CloseToTrayCheck")->setChecked(true);
        Check(dialog, "StartAtLoginCheck")->setChecked(true);
      },
      QDialogButtonBox::Ok);
  // Triggering the menu action opens the dialog modally; it returns after the queued lambda clicks
  // OK.
  form_->Form().Preferences1->trigger();  // File -> Preferences…

  Preferences expected = Preferences::Defaults();
  expected.notifications.missedCalls = false;
  expected.notifications.myExtensions = {"201", "202"};
  expected.tray.closeToTray = true;
  expected.startAtLogin = true;
  EXPECT_EQ(form_->GetPreferences(), expected);
  ASSERT_EQ(previous.size(), 1u);
  EXPECT_EQ(previous[0], Preferences::Defaults());
  EXPECT_EQ(saves, 1);  // stored in one write, not at exit
  // A separate Registry over the same folder reads from disk, showing the values were written and
  // not just kept in memory.
  Registry reader(RegistryDir());
  EXPECT_EQ(PreferencesStore(reader, autostart).Load(), expected);
  // The autostart file must hold exactly the entry text.
  EXPECT_EQ(FileText(autostart.UserFile()), autostart.EntryText());
  EXPECT_TRUE(MessageBoxes::Shown().empty());

  // Switched off again: the entry goes.
  WhenTheDialogOpens(
      [](PreferencesDialog& dialog) {
        EXPECT_TRUE(Check(dialog, "StartAtLoginCheck")->isChecked());
        Check(dialog, "StartAtLoginCheck")->setChecked(false);
      },
      QDialogButtonBox::Ok);
  // The action's handler is called directly here; it opens the same dialog as the menu item.
  form_->ConPreferencesActionExecute();
  EXPECT_FALSE(form_->GetPreferences().startAtLogin);
  EXPECT_FALSE(std::filesystem::exists(autostart.UserFile()));
  ASSERT_EQ(previous.size(), 2u);
  // The second change reports the result of the first OK as its previous state.
  EXPECT_EQ(previous[1], expected);

  // Stored for the next start, through the program's own key's subkey; the
  // program's key itself keeps its values for the exit to write.
  form_->close();
  // A new form loads what the second OK stored, so start-at-login is now false.
  CreateForm();
  ShowForm();
  expected.startAtLogin = false;
  EXPECT_EQ(form_->GetPreferences(), expected);
}

TEST_F(PreferencesDialogTest, CancelChangesNothing) {
  CreateForm();
  ShowForm();
  int changes = 0;
  QObject::connect(form_.get(), &TMainForm::PreferencesChanged, [&changes] { ++changes; });
  WhenTheDialogOpens(
      [](PreferencesDialog& dialog) {
        Check(dialog, "IncomingCallsCheck")->setChecked(false);
        Check(dialog, "StartAtLoginCheck")->setChecked(true);
      },
      QDialogButtonBox::Cancel);
  // The first opening is closed with Cancel.
  form_->ConPreferencesActionExecute();
  // Escape is Cancel too.
  QTimer::singleShot(0, qApp, [] {
    auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Check(*dialog, "QuietCheck")->setChecked(true);
    // The second opening is closed with the Escape key.
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  form_->ConPreferencesActionExecute();

  EXPECT_EQ(changes, 0);
  EXPECT_EQ(form_->GetPreferences(), Preferences::Defaults());
  Registry reader(RegistryDir());
  // After both cancels, not even the preferences key exists in the LocalMachine hive.
  EXPECT_FALSE(
      reader.KeyExists(RegistryHive::LocalMachine, form_->GetPreferencesStore().KeyPath()));
  EXPECT_FALSE(std::filesystem::exists(TestAutostart().UserFile()));
}

TEST_F(PreferencesDialogTest, TheDialogShowsTheStartAtLoginAsTheDesktopHasItNow) {
  CreateForm();
  ShowForm();
  EXPECT_FALSE(form_->GetPreferences().startAtLogin);
  // Another tool switches it on (and later off) while the window is open.
  for (const bool enabled : {true, false}) {
    // SetEnabled returns an error text, which is empty on success.
    ASSERT_EQ(TestAutostart().SetEnabled(enabled), "");
    // Starting with the opposite value makes the check fail if the lambda never ran.
    bool shown = !enabled;
    WhenTheDialogOpens(
        [&shown](PreferencesDialog& dialog) {
          shown = Check(dialog, "StartAtLoginCheck")->isChecked();
        },
        QDialogButtonBox::Cancel);
    form_->ConPreferencesActionExecute();
    EXPECT_EQ(shown, enabled);
  }
}

TEST_F(PreferencesDialogTest, StoredPreferencesAreAppliedAtShow) {
  Registry registry(RegistryDir());
  // The preferences are saved before the form exists, so the form finds them on disk.
  ASSERT_EQ(PreferencesStore(registry, TestAutostart()).Save(ChangedPreferences()), "");
  CreateForm();
  std::optional<Preferences> previous;
  QObject::connect(form_.get(), &TMainForm::PreferencesChanged,
                   [&previous](const Preferences& before) { previous = before; });
  // Constructing the form does not apply stored preferences. Showing it does, and that emits
  // PreferencesChanged with the defaults as the previous state.
  EXPECT_EQ(form_->GetPreferences(), Preferences::Defaults());  // before the show
  ShowForm();
  EXPECT_EQ(form_->GetPreferences(), ChangedPreferences());
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(*previous, Preferences::Defaults());
}

TEST_F(PreferencesDialogTest, PreferencesThatCannotBeStoredAreSaidAndStillApply) {
  CreateForm();
  ShowForm();
  const std::filesystem::path hive =
      std::filesystem::path(RegistryDir()) / "HKEY_LOCAL_MACHINE.reg";
  const std::string before = FileText(hive);
  // Mode 0400 leaves the hive file read-only for its owner, so the save at OK fails.
  ASSERT_EQ(::chmod(hive.c_str(), 0400), 0);
  MessageBoxes::ClearShown();
  WhenTheDialogOpens(
      [](PreferencesDialog& dialog) { Check(dialog, "QuietCheck")->setChecked(true); },
      QDialogButtonBox::Ok);
  form_->ConPreferencesActionExecute();
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.startsWith("The preferences cannot be saved: "));
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.endsWith(
      "HKEY_LOCAL_MACHINE.reg or its folder is read-only. They apply until Linnet closes."));
  EXPECT_EQ(MessageBoxes::Shown()[0].caption, "Linnet");
  // The change still takes effect in memory despite the failed store.
  EXPECT_TRUE(form_->GetPreferences().notifications.quiet);
  // The hive is unchanged byte for byte.
  EXPECT_EQ(FileText(hive), before);
  ::chmod(hive.c_str(), 0600);
}

// ------------------------------------------------------------------ shortcuts

TEST_F(PreferencesDialogTest, TheCommandsAnswerTheirKeys) {
  // The simulator starts before the form, so showing the form logs in to it.
  auto& sim = StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_TRUE(form_->Link()->IsLoggedIn());
  // Key clicks are delivered to the active window, so the test waits until the form really is
  // active.
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));

  // F5: Refresh, to the system.
  const auto whoIs = sim.Stats().whoIsRequests;
  const auto lists = sim.Stats().callListRequests;
  QTest::keyClick(form_.get(), Qt::Key_F5);
  // Refresh asks for both the call list and the who-is data; the call list is awaited, then the
  // who-is count is checked.
  EXPECT_TRUE(PumpUntil([&] { return sim.Stats().callListRequests == lists + 1; }));
  EXPECT_EQ(sim.Stats().whoIsRequests, whoIs + 1);

  // Ctrl+O: Open..., the system selection dialog.
  bool opened = false;
  // The selection dialog runs modally inside keyClick. The queued lambda records that it is
  // visible and cancels it, so keyClick returns.
  QTimer::singleShot(0, dialog_.get(), [this, &opened] {
    opened = dialog_->isVisible();
    dialog_->CancelBtnClick();
  });
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(opened);

  // F1: Help Contents.
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_F1);
  ASSERT_NE(GetHelpWindow(), nullptr);
  EXPECT_TRUE(GetHelpWindow()->isVisible());
  // HELP_QUIT closes the help window opened by F1.
  WinHelp(form_->HelpFile(), HELP_QUIT, 0);

  // Ctrl+Q and Alt+F4: Exit, which logs out and saves.
  for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Q, Qt::ALT | Qt::Key_F4}) {
    // After the first exit the form is hidden and logged out, so it is shown again and the test
    // waits for a new login first.
    if (!form_->isVisible()) {
      form_->show();
      ASSERT_TRUE(PumpUntil([this] { return form_->Link() && form_->Link()->IsLoggedIn(); }));
    }
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    const auto logouts = sim.Stats().logouts;
    QTest::keyClick(form_.get(), key.key(), key.keyboardModifiers());
    // The form hides at once, while the logout reaches the simulator later and is awaited.
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(PumpUntil([&] { return sim.Stats().logouts == logouts + 1; }));
  }
}

}  // namespace
}  // namespace linnet::guitest

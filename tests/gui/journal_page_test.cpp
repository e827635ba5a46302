// The Preferences dialog's Journal page: how long calls are kept, the missed
// calls restored at start and where the journal is, shown and given back,
// stored through File > Preferences... and read again; a server named
// wrongly or with a password keeps the dialog open.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include "gui_fixture.h"
#include "journal/journal_location.h"
#include "ui/message_boxes.h"
#include "ui/preferences_dialog.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

using JournalPageTest = GuiFixture;

template <typename Widget>
Widget* Control(const PreferencesDialog& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

TEST_F(JournalPageTest, ShowsTheJournalsPreferencesAndGivesThemBack) {
  Preferences current;
  current.journal = {30, 0, "service=office"};
  PreferencesDialog dialog(current);
  PreferencesPage* page = dialog.Page("JournalPage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Journal");
  auto* retention = Control<QSpinBox>(dialog, "RetentionDays");
  auto* restore = Control<QSpinBox>(dialog, "RestoreMissedDays");
  auto* local = Control<QRadioButton>(dialog, "LocalRadio");
  auto* server = Control<QRadioButton>(dialog, "ServerRadio");
  auto* address = Control<QLineEdit>(dialog, "ServerEdit");
  EXPECT_EQ(retention->value(), 30);
  EXPECT_EQ(restore->value(), 0);
  EXPECT_EQ(restore->text(), "none");
  EXPECT_TRUE(server->isChecked());
  EXPECT_EQ(address->text(), "service=office");
  EXPECT_TRUE(address->isEnabled());
  EXPECT_EQ(Control<QLabel>(dialog, "LocalPathLabel")->text(),
            QString::fromStdString(JournalDefaultLocation()));
  EXPECT_EQ(dialog.GetPreferences(), current);  // untouched, as it was

  // The ranges the preferences allow.
  EXPECT_EQ(retention->minimum(), 1);
  EXPECT_EQ(retention->maximum(), 36500);
  EXPECT_EQ(restore->maximum(), 3650);

  retention->setValue(400);
  restore->setValue(14);
  local->setChecked(true);
  EXPECT_FALSE(address->isEnabled());  // the address belongs to the server
  Preferences expected = current;
  expected.journal = {400, 14, ""};
  EXPECT_EQ(dialog.GetPreferences(), expected);

  // The defaults: this computer.
  PreferencesDialog defaults(Preferences::Defaults());
  EXPECT_TRUE(Control<QRadioButton>(defaults, "LocalRadio")->isChecked());
  EXPECT_EQ(Control<QSpinBox>(defaults, "RetentionDays")->value(), 365);
  EXPECT_EQ(Control<QSpinBox>(defaults, "RestoreMissedDays")->value(), 7);
  EXPECT_FALSE(Control<QLineEdit>(defaults, "ServerEdit")->isEnabled());
  EXPECT_EQ(defaults.GetPreferences(), Preferences::Defaults());
}

TEST_F(JournalPageTest, AServerItCannotTakeOrAPasswordKeepsTheDialogOpen) {
  struct Case {
    QString typed;
    QString says;       // the start of the message
    QString leftThere;  // the entry afterwards
  };
  const std::vector<Case> cases = {
      {"", "Enter the database server of the call journal", ""},
      {"ftp://office/linnet", "The database server is named by a postgresql:// address",
       "ftp://office/linnet"},
      {"postgresql://desk:secret@office/linnet", "The password was taken out",
       "postgresql://desk@office/linnet"},
      {"host=office password=secret dbname=linnet", "The password was taken out",
       "host=office dbname=linnet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    PreferencesDialog dialog(Preferences::Defaults());
    dialog.show();
    Control<QRadioButton>(dialog, "ServerRadio")->setChecked(true);
    auto* address = Control<QLineEdit>(dialog, "ServerEdit");
    address->setText(c.typed);
    MessageBoxes::ClearShown();
    dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
    EXPECT_TRUE(MessageBoxes::Shown()[0].text.startsWith(c.says))
        << MessageBoxes::Shown()[0].text.toStdString();
    EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.Page("JournalPage"));
    EXPECT_EQ(dialog.focusWidget(), address);
    EXPECT_EQ(address->text(), c.leftThere);
  }
  // A password taken out, the second OK takes the address without it.
  PreferencesDialog dialog(Preferences::Defaults());
  dialog.show();
  Control<QRadioButton>(dialog, "ServerRadio")->setChecked(true);
  Control<QLineEdit>(dialog, "ServerEdit")->setText("postgresql://desk:secret@office/linnet");
  dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
  dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetPreferences().journal.location, "postgresql://desk@office/linnet");
}

TEST_F(JournalPageTest, OkStoresThemAndTheyAreReadBack) {
  CreateForm();
  ShowForm();
  QTimer::singleShot(0, qApp, [] {
    auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Control<QSpinBox>(*dialog, "RetentionDays")->setValue(90);
    Control<QSpinBox>(*dialog, "RestoreMissedDays")->setValue(0);
    Control<QRadioButton>(*dialog, "ServerRadio")->setChecked(true);
    Control<QLineEdit>(*dialog, "ServerEdit")->setText(" service=office ");
    dialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
  });
  form_->Form().Preferences1->trigger();
  const JournalPreferences chosen{90, 0, "service=office"};
  EXPECT_EQ(form_->GetPreferences().journal, chosen);
  // Stored: a new reading of the settings gives them back.
  EXPECT_EQ(PreferencesStore(form_->GetRegistry(), TestAutostart()).Load().journal, chosen);
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

}  // namespace
}  // namespace linnet::guitest

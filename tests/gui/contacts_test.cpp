// Names for numbers in the window: the phonebook service re-reading its files
// as they change on disk, a damaged file said once with its last good names
// kept, the Contact column and the tool tips of both lists, "Name this
// number…" stored with the preferences, and the Contacts page.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/list_columns.h"
#include "gui_fixture.h"
#include "ui/contacts_name_dialog.h"
#include "ui/contacts_page.h"
#include "ui/contacts_tooltips.h"
#include "ui/phonebook_service.h"
#include "ui/preferences_dialog.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

// Tests the phonebook that puts names to call numbers, first the PhonebookService on its own and
// then the main form that shows its names. PhonebookServiceTest writes vCard files into a
// temporary folder and polls the event loop until DisplayText gives the expected name.
// ContactsWindowTest stores the contacts in the form's preferences before the form is shown and
// waits for the service to go idle. It then checks the Contact column, the tool tips, the "Name
// this number…" dialog and the status-bar message for an unreadable file. Two plain tests cover
// the own-entry helpers and the Contacts page of the preferences dialog. kAnna is the text
// expected for the first card: name, a dash, company, then the phone type in brackets.
const QString kAnna = QString::fromUtf8("Anna Berg \u2014 Harbour Marine (work)");

// Builds a minimal vCard 3.0 with one name, one organisation and one work number, each line ending
// in CRLF; the work type is what shows as "(work)" in the display text.
std::string Card(const std::string& name, const std::string& company, const std::string& tel) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nORG:" + company +
         "\r\nTEL;TYPE=WORK:" + tel + "\r\nEND:VCARD\r\n";
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode keeps the CRLF bytes as given, and the stream closes when the function returns, so
  // the new contents are on disk before the caller starts waiting.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Written beside the file and renamed over it, as many programs save.
void ReplaceFile(const std::filesystem::path& file, const std::string& bytes) {
  // The new contents go under the old path plus ".new"; the rename then puts a different file
  // under the watched path.
  const std::filesystem::path next = file.string() + ".new";
  WriteFile(next, bytes);
  std::filesystem::rename(next, file);
}

// With region GB and outside prefix 9, the first test expects the international number in a card
// to name both the national form and the same form with the 9 in front.
PhonebookPreferences Contacts(std::vector<std::filesystem::path> files) {
  PhonebookPreferences contacts;
  contacts.contactFiles = std::move(files);
  contacts.region = "GB";
  contacts.outsidePrefix = "9";
  return contacts;
}

class PhonebookServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // A settle delay of zero lets a change be taken up at once; the waits below still allow up to
    // 5 s, because the watch reports through the event loop.
    service_.SetSettleDelay(0);
  }
  std::filesystem::path File(const char* name) const {
    return std::filesystem::path(folder_.filePath(name).toStdString());
  }
  // Waits (on the event loop) until the service names the number so.
  bool Names(const char* number, const QString& text) {
    // qWaitFor processes events while it polls, and it gives false if the text has not matched
    // after 5000 ms.
    return QTest::qWaitFor([&] { return service_.DisplayText(number) == text; }, 5000);
  }

  // folder_ is declared before service_, so the service is destroyed before the folder and its
  // files are removed.
  QTemporaryDir folder_;
  PhonebookService service_;
};

TEST_F(PhonebookServiceTest, AFileChangedOnDiskIsReadAgainWhileRunning) {
  const std::filesystem::path file = File("office.vcf");
  WriteFile(file, Card("Anna Berg", "Harbour Marine", "+44 20 7946 0871"));
  service_.Apply(Contacts({file}));
  // Waiting for idle after Apply lets the names be read straight away, without polling.
  service_.WaitUntilIdle();
  // The Number cell as the system sends it, with the outside-line prefix.
  EXPECT_EQ(service_.DisplayText("902079460871"), kAnna);
  EXPECT_EQ(service_.DisplayText("02079460871"), kAnna);
  // A number that no card holds gives an empty string, not the number itself.
  EXPECT_EQ(service_.DisplayText("201"), "");

  // Written in place.
  WriteFile(file, Card("Bob Hale", "Harbour Marine", "+44 20 7946 0871"));
  EXPECT_TRUE(Names("02079460871", "Bob Hale \u2014 Harbour Marine (work)"));
  // Renamed over: the watch moves to the new file, which is watched from then on.
  ReplaceFile(file, Card("Carl Rowe", "Quay Cafe", "+44 20 7946 0871"));
  EXPECT_TRUE(Names("02079460871", "Carl Rowe \u2014 Quay Cafe (work)"));
  // The watch must still be on the path after the rename, or the in-place write that follows would
  // go unnoticed.
  EXPECT_TRUE(service_.Watched().contains(QString::fromStdString(file.string())));
  WriteFile(file, Card("Dora Lund", "Quay Cafe", "+44 20 7946 0871"));
  EXPECT_TRUE(Names("02079460871", "Dora Lund \u2014 Quay Cafe (work)"));

  // A file that did not exist yet is read once it appears in its folder.
  const std::filesystem::path later = File("later.vcf");
  // The second file does not exist yet when it is applied, and it is written only after the
  // service goes idle.
  service_.Apply(Contacts({file, later}));
  service_.WaitUntilIdle();
  WriteFile(later, Card("Eva Moss", "Dock Ltd", "+44 161 496 0000"));
  EXPECT_TRUE(Names("01614960000", "Eva Moss \u2014 Dock Ltd (work)"));
}

TEST_F(PhonebookServiceTest, ADamagedFileIsSaidOnceAndItsLastGoodNamesKept) {
  const std::filesystem::path file = File("office.vcf");
  WriteFile(file, Card("Anna Berg", "Harbour Marine", "+44 20 7946 0871"));
  // The spies are connected before Apply, so a problem from the first reading would be counted
  // too.
  QSignalSpy problems(&service_, &PhonebookService::FileProblem);
  QSignalSpy updates(&service_, &PhonebookService::Updated);
  service_.Apply(Contacts({file}));
  service_.WaitUntilIdle();
  ASSERT_EQ(service_.DisplayText("02079460871"), kAnna);
  EXPECT_EQ(problems.count(), 0);

  // Cut short, as by a program that died while writing it.
  const std::string cut = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Hale\r\n";
  WriteFile(file, cut);
  ASSERT_TRUE(QTest::qWaitFor([&] { return problems.count() == 1; }, 5000));
  const QString text = problems.at(0).at(0).toString();
  EXPECT_TRUE(text.contains(QString::fromStdString(file.string()))) << text.toStdString();
  // The message must name the file and the missing END:VCARD, while the names from the last good
  // reading stay.
  EXPECT_TRUE(text.contains("END:VCARD")) << text.toStdString();
  EXPECT_EQ(service_.DisplayText("02079460871"), kAnna);

  // Written again with the same fault: not said again.
  const int before = updates.count();
  WriteFile(file, cut);
  // Since no second FileProblem is wanted, the test waits for another Updated signal, which shows
  // the rewrite was read, and only then checks that the count stayed at 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates.count() > before; }, 5000));
  service_.WaitUntilIdle();
  EXPECT_EQ(problems.count(), 1);
  EXPECT_EQ(service_.DisplayText("02079460871"), kAnna);

  // Mended: the new names, and still nothing more to say.
  WriteFile(file, Card("Bob Hale", "Harbour Marine", "+44 20 7946 0871"));
  EXPECT_TRUE(Names("02079460871", "Bob Hale \u2014 Harbour Marine (work)"));
  EXPECT_EQ(problems.count(), 1);
}

// ---------------------------------------------------------------- the window

class ContactsWindowTest : public GuiFixture {
 protected:
  void SetUp() override {
    // The base SetUp runs first, and every test here starts with a file that holds only the first
    // card.
    GuiFixture::SetUp();
    ASSERT_TRUE(folder_.isValid());
    file_ = std::filesystem::path(folder_.filePath("office.vcf").toStdString());
    WriteFile(file_, Card("Anna Berg", "Harbour Marine", "+44 20 7946 0871"));
  }
  // The window shown with these contacts stored in its preferences.
  void ShowWith(const PhonebookPreferences& contacts) {
    CreateForm();
    Preferences preferences;
    preferences.phonebook = contacts;
    // Save gives an empty string on success; the preferences are stored after CreateForm and
    // before ShowForm, so the form reads them when it is shown.
    ASSERT_EQ(form_->GetPreferencesStore().Save(preferences), "");
    ShowForm();
    form_->Phonebook().WaitUntilIdle();
  }
  // Reads from the store, not from the form, so a test sees what was actually saved.
  Preferences StoredPreferences() { return form_->GetPreferencesStore().Load(); }

  QTemporaryDir folder_;
  std::filesystem::path file_;
};

// Runs `edit` on the modal dialog of this type once it is open.
template <typename Dialog>
void WhenOpen(std::function<void(Dialog&)> edit) {
  // The zero-delay timer runs only once the event loop turns, which happens inside the modal
  // dialog's own loop, so WhenOpen must be called before the action that opens the dialog.
  QTimer::singleShot(0, qApp, [edit = std::move(edit)] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    edit(*dialog);
  });
}

void Press(QDialog& dialog, QDialogButtonBox::StandardButton button) {
  // Clicks the given standard button of the first button box found in the dialog.
  dialog.findChild<QDialogButtonBox*>()->button(button)->click();
}

TEST_F(ContactsWindowTest, TheContactColumnIsHiddenUntilChosenAndItsWidthKeptApart) {
  ShowWith(Contacts({file_}));
  Ui::TMainForm& ui = form_->Form();
  FeedCall("17.3", "902079460871");
  AddMissedRow("12/12/26 - 11:58", "02079460871");
  AddMissedRow("12/12/26 - 11:59", "0161 555");

  // The Contact column comes after the last normal column, so its index equals that list's
  // column-count constant.
  const struct {
    QTreeView* list;
    int contact;
    int number;
  } lists[] = {{ui.ListView1, kActiveColumnCount, kNumberColumn},
               {ui.ListView2, kMissedColumnCount, kMissedNumberColumn}};
  for (const auto& each : lists) {
    const QAbstractItemModel* model = each.list->model();
    // Each model must have exactly one column more than the constant.
    ASSERT_EQ(model->columnCount(), each.contact + 1);
    EXPECT_EQ(model->headerData(each.contact, Qt::Horizontal).toString(), "Contact");
    EXPECT_TRUE(each.list->isColumnHidden(each.contact)) << "hidden by default";
    EXPECT_EQ(TextShown(each.list, 0, each.contact), kAnna);
    EXPECT_EQ(model->index(0, each.number).data(Qt::ToolTipRole).toString(), kAnna);
  }
  // The Number cells keep exactly what the system sent.
  EXPECT_EQ(TextShown(ui.ListView1, 0, kNumberColumn), "902079460871");
  EXPECT_EQ(TextShown(ui.ListView2, 0, kMissedNumberColumn), "02079460871");
  // The second missed row matches no card: its contact cell is empty and its number cell has no
  // tool-tip data at all, not even an empty one.
  EXPECT_EQ(TextShown(ui.ListView2, 1, kMissedColumnCount), "");
  EXPECT_FALSE(
      ui.ListView2->model()->index(1, kMissedNumberColumn).data(Qt::ToolTipRole).isValid());

  Preferences chosen = form_->GetPreferences();
  chosen.phonebook.showContactColumn = true;
  chosen.phonebook.contactColumnWidth = 190;
  // ApplyPreferences shows the column on both lists and gives each the chosen width of 190.
  form_->ApplyPreferences(chosen);
  for (const auto& each : lists) {
    EXPECT_FALSE(each.list->isColumnHidden(each.contact));
    EXPECT_EQ(each.list->columnWidth(each.contact), 190);
  }
  // Saved so that closing the form writes over these stored preferences.
  ASSERT_EQ(form_->GetPreferencesStore().Save(chosen), "");

  // The width the user gives it is kept with the preferences; the window's
  // own layout keeps its columns.
  const WindowLayout layoutBefore = form_->Settings().layout;
  // After widening the column to 222 and closing, the new width appears only in the phonebook
  // preferences, while the window layout's bytes and active column widths stay as they were.
  ui.ListView1->setColumnWidth(kActiveColumnCount, 222);
  form_->close();
  EXPECT_EQ(StoredPreferences().phonebook.contactColumnWidth, 222);
  EXPECT_EQ(form_->Settings().layout.GetBytes().size(), layoutBefore.GetBytes().size());
  for (size_t i = 0; i < WindowLayout::kActiveColumns; ++i) {
    EXPECT_EQ(form_->Settings().layout.ActiveColumnWidth(i), layoutBefore.ActiveColumnWidth(i));
  }
}

TEST_F(ContactsWindowTest, ToolTipsShowTheContactAndTheWholeTextOfACutCell) {
  PhonebookPreferences contacts = Contacts({file_});
  contacts.showContactColumn = true;
  ShowWith(contacts);
  QTreeView* list = form_->Form().ListView1;
  FeedCall("17.3", "902079460871");
  const QModelIndex number = list->model()->index(0, kNumberColumn);
  const QModelIndex extension = list->model()->index(0, kExtensionColumn);

  // At 300 the number cell's tip is only the contact, and the extension cell has none; at 30 the
  // cut text comes first, with the contact on the next line, and the extension cell gives its
  // whole text.
  list->setColumnWidth(kNumberColumn, 300);
  list->setColumnWidth(kExtensionColumn, 300);
  EXPECT_EQ(CellToolTipDelegate::ToolTipFor(*list, number), kAnna);
  EXPECT_EQ(CellToolTipDelegate::ToolTipFor(*list, extension), "");
  list->setColumnWidth(kNumberColumn, 30);
  list->setColumnWidth(kExtensionColumn, 30);
  EXPECT_EQ(CellToolTipDelegate::ToolTipFor(*list, number), "902079460871\n" + kAnna);
  EXPECT_EQ(CellToolTipDelegate::ToolTipFor(*list, extension), "Reception [201]");

  // As the pointer rests on the cell.
  const QPoint at = list->visualRect(number).center();
  // A real tool-tip help event at the cell's centre goes through the same path as a resting
  // pointer; the tip is hidden afterwards.
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), "902079460871\n" + kAnna);
  QToolTip::hideText();

  // The file changes while the window runs: the column follows.
  WriteFile(file_, Card("Bob Hale", "Harbour Marine", "+44 20 7946 0871"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return TextShown(list, 0, kActiveColumnCount) ==
               QString::fromUtf8("Bob Hale \u2014 Harbour Marine (work)");
      },
      5000));

  // A file that cannot be read is said in the status bar; the names stay.
  WriteFile(file_, "BEGIN:VCARD\r\nFN:Cut Short\r\n");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !form_->statusBar()->currentMessage().isEmpty(); }, 5000));
  EXPECT_TRUE(
      form_->statusBar()->currentMessage().contains(QString::fromStdString(file_.string())));
  EXPECT_EQ(TextShown(list, 0, kActiveColumnCount),
            QString::fromUtf8("Bob Hale \u2014 Harbour Marine (work)"));
}

TEST_F(ContactsWindowTest, NameThisNumberIsStoredAndShownAndCanBeTakenBack) {
  ShowWith(Contacts({file_}));
  Ui::TMainForm& ui = form_->Form();
  QAction* activeItem = form_->NameNumberAction(ui.ListView1);
  QAction* missedItem = form_->NameNumberAction(ui.ListView2);
  // With each row's own command; the pop-ups still end as before.
  EXPECT_EQ(ui.PopupMenu1->actions().at(1), activeItem);
  EXPECT_EQ(ui.PopupMenu2->actions().at(1), missedItem);
  EXPECT_EQ(activeItem->text(), QString::fromUtf8("Name this number\u2026"));
  EXPECT_EQ(ui.PopupMenu1->actions().last(), ui.ShowMissedCallsList1);
  EXPECT_EQ(ui.PopupMenu2->actions().last(), ui.ShowMissedCalls2);

  FeedCall("17.3", "901632960999");
  AddMissedRow("12/12/26 - 11:58", "01632960999");
  // The command stays disabled until a row is selected.
  EXPECT_FALSE(activeItem->isEnabled());
  SelectRow(ui.ListView1, 0);
  EXPECT_TRUE(activeItem->isEnabled());

  // For a number with no name the dialog opens empty, and the name is stored trimmed, with its
  // inner run of spaces reduced to one.
  WhenOpen<NameNumberDialog>([](NameNumberDialog& dialog) {
    EXPECT_EQ(dialog.NameEdit()->text(), "");
    dialog.NameEdit()->setText("  Max  Muster ");
    dialog.CompanyEdit()->setText("Muster GmbH");
    Press(dialog, QDialogButtonBox::Ok);
  });
  activeItem->trigger();
  // The entry is keyed by the number exactly as the active row shows it, with the outside-line
  // prefix.
  const std::vector<phonebook::OwnEntry> named = {{"901632960999", "Max Muster", "Muster GmbH"}};
  EXPECT_EQ(form_->GetPreferences().phonebook.ownEntries, named);
  EXPECT_EQ(StoredPreferences().phonebook.ownEntries, named);
  form_->Phonebook().WaitUntilIdle();
  // An own entry shows its name and company with no bracketed phone type.
  const QString max = QString::fromUtf8("Max Muster \u2014 Muster GmbH");
  EXPECT_EQ(TextShown(ui.ListView1, 0, kActiveColumnCount), max);
  // The same number without the outside-line prefix.
  EXPECT_EQ(TextShown(ui.ListView2, 0, kMissedColumnCount), max);

  // Cancel changes nothing.
  SelectRow(ui.ListView2, 0);
  // Pressing Cancel must leave the stored entries unchanged.
  WhenOpen<NameNumberDialog>([](NameNumberDialog& dialog) {
    dialog.NameEdit()->setText("Someone Else");
    Press(dialog, QDialogButtonBox::Cancel);
  });
  missedItem->trigger();
  EXPECT_EQ(StoredPreferences().phonebook.ownEntries, named);

  // An empty name takes it back, from the row that showed it first.
  WhenOpen<NameNumberDialog>([](NameNumberDialog& dialog) {
    // The dialog opens filled with the stored name and company; it is queued before SelectRow, but
    // runs only once the dialog opens.
    EXPECT_EQ(dialog.NameEdit()->text(), "Max Muster");
    EXPECT_EQ(dialog.CompanyEdit()->text(), "Muster GmbH");
    dialog.NameEdit()->clear();
    Press(dialog, QDialogButtonBox::Ok);
  });
  SelectRow(ui.ListView1, 0);
  activeItem->trigger();
  // An empty name removes the entry, and the contact cell then becomes empty again.
  EXPECT_TRUE(StoredPreferences().phonebook.ownEntries.empty());
  form_->Phonebook().WaitUntilIdle();
  EXPECT_EQ(TextShown(ui.ListView1, 0, kActiveColumnCount), "");
}

TEST(OwnEntriesTest, OneEntryPerNumberSetReplacedOrRemoved) {
  std::vector<phonebook::OwnEntry> entries = {{"201", "Reception", ""}};
  // SetOwnEntry returns true only when the list changes. A new number is appended, the same values
  // again change nothing, and a new name replaces the entry in place.
  EXPECT_TRUE(SetOwnEntry(entries, "0301234", "Max", "Muster"));
  EXPECT_FALSE(SetOwnEntry(entries, "0301234", "Max", "Muster"));
  EXPECT_TRUE(SetOwnEntry(entries, "201", "Front Desk", ""));
  EXPECT_EQ(entries, (std::vector<phonebook::OwnEntry>{{"201", "Front Desk", ""},
                                                       {"0301234", "Max", "Muster"}}));
  EXPECT_EQ(FindOwnEntry(entries, "0301234")->name, "Max");
  // An empty name removes the entry for a known number, gives false for an unknown one, and
  // FindOwnEntry then gives nullptr.
  EXPECT_TRUE(SetOwnEntry(entries, "201", "", ""));
  EXPECT_FALSE(SetOwnEntry(entries, "999", "", ""));
  EXPECT_EQ(entries, (std::vector<phonebook::OwnEntry>{{"0301234", "Max", "Muster"}}));
  EXPECT_EQ(FindOwnEntry(entries, "201"), nullptr);
}

TEST(ContactsPageTest, ShowsChecksAndTakesItsPartOfThePreferences) {
  Preferences current;
  current.phonebook = Contacts({"/srv/a.vcf", "/srv/b.csv"});
  current.phonebook.ownEntries = {{"201", "Reception", ""}};
  current.phonebook.contactColumnWidth = 300;
  PreferencesDialog dialog(current);
  auto* page = qobject_cast<ContactsPage*>(dialog.Page("ContactsPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Contacts");
  // Untouched, it gives back what it was shown.
  EXPECT_EQ(dialog.GetPreferences().phonebook, current.phonebook);
  EXPECT_EQ(page->Files(), (QStringList{"/srv/a.vcf", "/srv/b.csv"}));

  QTemporaryDir folder;
  const QDir here = QDir::current();
  // AddFiles resolves relative names against the current directory, so the test switches into the
  // temporary folder and back. Duplicates are dropped and the new file is appended.
  QDir::setCurrent(folder.path());
  page->AddFiles({"c.vcf", "/srv/a.vcf", "c.vcf"});
  QDir::setCurrent(here.path());
  const QString c = folder.filePath("c.vcf");
  EXPECT_EQ(page->Files(), (QStringList{"/srv/a.vcf", "/srv/b.csv", c}));
  auto* list = page->findChild<QListWidget*>("FilesList");
  // Removing row 0 drops the first file.
  list->setCurrentRow(0);
  page->RemoveSelectedFiles();
  auto* region = page->findChild<QLineEdit*>("RegionEdit");
  auto* prefix = page->findChild<QLineEdit*>("OutsidePrefixEdit");
  auto* column = page->findChild<QCheckBox*>("ShowContactColumnCheck");

  // Check gives an empty string when the page is fine. These cases accept an empty region and a
  // lower-case one, but reject "X1", a prefix with a letter, and "ZZ", even though it is two
  // letters.
  const struct {
    const char* region;
    const char* prefix;
    bool good;
  } cases[] = {{"de", "0", true},
               {"", "", true},
               {"X1", "9", false},
               {"GB", "9a", false},
               {"ZZ", "", false}};
  for (const auto& each : cases) {
    region->setText(each.region);
    prefix->setText(each.prefix);
    EXPECT_EQ(page->Check().isEmpty(), each.good) << each.region << " " << each.prefix;
  }
  region->setText("de");
  prefix->setText("0");
  column->setChecked(true);
  ASSERT_EQ(page->Check(), "");
  const PhonebookPreferences taken = dialog.GetPreferences().phonebook;
  EXPECT_EQ(taken.contactFiles,
            (std::vector<std::filesystem::path>{"/srv/b.csv", c.toStdString()}));
  // The region is stored in upper case.
  EXPECT_EQ(taken.region, "DE");
  EXPECT_EQ(taken.outsidePrefix, "0");
  EXPECT_TRUE(taken.showContactColumn);
  // Width and own entries come through from the current preferences, because the page does not
  // edit them.
  EXPECT_EQ(taken.contactColumnWidth, 300) << "not the page's";
  EXPECT_EQ(taken.ownEntries, current.phonebook.ownEntries) << "not the page's";
}

}  // namespace
}  // namespace linnet::guitest

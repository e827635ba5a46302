// The call history with the phonebook: the Contact column, the search by
// name, the export's contact column and "Name this number…".
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "history_fixture.h"
#include "journal/journal_csv.h"
#include "phonebook/phonebook_index.h"
#include "ui/history_model.h"
#include "ui_history_window.h"

namespace linnet::guitest {
namespace {

using phonebook::Contact;
using phonebook::ContactSource;
using phonebook::NumberNormaliser;
using phonebook::PhonebookIndex;

// Uses a German normaliser, so that +49 30 1234567 in a contact matches the journal's 0301234567.
std::shared_ptr<const PhonebookIndex> IndexOf(std::vector<Contact> contacts) {
  return PhonebookIndex::Build(NumberNormaliser("DE", ""),
                               {ContactSource::Of("contacts.vcf", std::move(contacts))}, {});
}

// Gives an empty string when the file cannot be opened, so a missing export simply compares
// unequal.
std::string FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class HistoryContactsTest : public HistoryFixture {
 protected:
  // The journal gets the six fixture calls before any window opens. Anna has a company and a
  // number label; Bob has neither.
  void SetUp() override {
    WriteCalls();
    index_ = IndexOf({{"Anna Berg", "Harbour Marine", {{"+49 30 1234567", "work"}}, 1},
                      {"Bob Stone", "", {{"030 7654321", ""}}, 2}});
  }

  // The lambda returns index_ as it stands at each call, so a test swaps phonebooks by assigning
  // index_ and calling ContactsChanged.
  HistoryServices Services() {
    HistoryServices services;
    services.phonebook = [this] { return index_; };
    return services;
  }

  // Waits for the journal's thread, then returns the numbers shown, in their order.
  static QStringList Search(HistoryWindow& window, const QString& text) {
    window.Form().SearchEdit->setText(text);
    window.ApplyFilter();
    EXPECT_TRUE(WaitIdle(window));
    return Numbers(window);
  }

  std::shared_ptr<const PhonebookIndex> index_;
};

TEST_F(HistoryContactsTest, TheContactColumnShowsThePhonebooksNameAndFollowsIt) {
  auto window = OpenWindow(Services());
  const HistoryModel& model = window->Model();
  EXPECT_EQ(model.headerData(kHistoryContact, Qt::Horizontal).toString(), "Contact");
  EXPECT_FALSE(window->Form().CallsTable->isColumnHidden(kHistoryContact));
  EXPECT_GT(window->Form().CallsTable->columnWidth(kHistoryContact), 0);
  // The cell joins name, company and the number's label. Bob has neither company nor label, so his
  // cell shows only his name.
  EXPECT_EQ(Cell(*window, RowOf(*window, "0301234567"), kHistoryContact),
            "Anna Berg — Harbour Marine (work)");
  EXPECT_EQ(Cell(*window, RowOf(*window, "0307654321"), kHistoryContact), "Bob Stone");
  EXPECT_EQ(Cell(*window, RowOf(*window, "0401112222"), kHistoryContact), "");
  // The Number cell keeps the number.
  EXPECT_EQ(Cell(*window, RowOf(*window, "0301234567"), kHistoryNumber), "0301234567");

  // The journal cannot sort by name: a click leaves order and arrow alone.
  const QStringList before = Numbers(*window);
  QHeaderView* header = window->Form().CallsTable->horizontalHeader();
  header->setSortIndicator(kHistoryContact, Qt::AscendingOrder);
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), before);
  // The indicator is still on the date column, descending, as it was before the click.
  EXPECT_EQ(header->sortIndicatorSection(), kHistoryDateTime);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // Other columns still sort.
  header->setSortIndicator(kHistoryNumber, Qt::AscendingOrder);
  ASSERT_TRUE(WaitIdle(*window));
  // 0115550000 is the smallest of the six numbers, so it leads when sorted ascending.
  EXPECT_EQ(Numbers(*window).first(), "0115550000");

  // A changed phonebook is shown at once.
  index_ = IndexOf({{"Carla Nord", "", {{"+49 40 1112222", "home"}}, 1}});
  window->ContactsChanged();
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Cell(*window, RowOf(*window, "0401112222"), kHistoryContact), "Carla Nord (home)");
  // Anna is no longer in the index, so her call loses its contact.
  EXPECT_EQ(Cell(*window, RowOf(*window, "0301234567"), kHistoryContact), "");
}

TEST_F(HistoryContactsTest, TheSearchFindsCallsByTheirContactsNameOrCompany) {
  auto window = OpenWindow(Services());
  const struct {
    const char* search;
    QStringList numbers;
  } cases[] = {
      {"harbour", {"0301234567"}},                        // the company, any case
      {"BERG", {"0301234567"}},                           // the name
      {"stone", {"0307654321"}},                          // a contact without a company
      {"o", {"0301234567", "0307654321", "0309998888"}},  // one letter: Harbour, Bob, Dora
      {"Carla", {"0401112222"}},                          // the call's own text still counts
      {"Frank", {"0301234000"}},                          // not every 030 1234… number is Anna's
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(Search(*window, c.search), c.numbers);
  }
  // A search under way follows a changed phonebook.
  ASSERT_EQ(Search(*window, "nord"), QStringList{});
  // The search for "nord" stays in force; once the new index holds Carla's number, written with
  // 0049, her call is found under that name.
  index_ = IndexOf({{"Carla Nord", "", {{"0049 40 1112222", ""}}, 1}});
  window->ContactsChanged();
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), QStringList{"0401112222"});
}

TEST_F(HistoryContactsTest, TheExportGainsAContactColumn) {
  const QString file = folder_.path() + "/calls.csv";
  HistoryServices services = Services();
  services.chooseExportFile = [&](QWidget*, const QString&) { return file; };
  auto window = OpenWindow(services);
  // The search leaves only Anna's call, so the export has exactly one row, Entry(0).
  ASSERT_EQ(Search(*window, "harbour"), QStringList{"0301234567"});
  window->Export();
  ASSERT_TRUE(WaitIdle(*window));
  std::string header = JournalCsvHeader();
  // The contact is inserted before the last two characters of both the header and the row. The
  // file starts with the UTF-8 byte order mark.
  header.insert(header.size() - 2, ",Contact");
  std::string row = JournalCsvRow(window->Model().Entry(0));
  row.insert(row.size() - 2, ",Anna Berg — Harbour Marine (work)");
  EXPECT_EQ(FileBytes(file), "\xEF\xBB\xBF" + header + row);
}

TEST_F(HistoryContactsTest, NameThisNumberAsksForTheSelectedCallsNumber) {
  std::vector<std::string> asked;
  QWidget* parentAsked = nullptr;
  HistoryServices services = Services();
  services.nameNumber = [&](QWidget* parent, const std::string& number) {
    parentAsked = parent;
    asked.push_back(number);
  };
  auto window = OpenWindow(services);
  QAction* action = window->NameNumberAction();
  EXPECT_EQ(action->text(), "Name this number…");
  // The action needs a service and exactly one selected call. It passes that call's number, with
  // the window as parent.
  EXPECT_FALSE(action->isEnabled());  // nothing selected
  SelectRows(*window, {RowOf(*window, "0401112222")});
  ASSERT_TRUE(action->isEnabled());
  action->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"0401112222"});
  EXPECT_EQ(parentAsked, window.get());
  SelectRows(*window, {0, 1});  // one call at a time
  EXPECT_FALSE(action->isEnabled());

  // Without the service there is nothing to name with.
  auto plain = OpenWindow(HistoryServices{});
  SelectRows(*plain, {0});
  EXPECT_FALSE(plain->NameNumberAction()->isEnabled());
}

}  // namespace
}  // namespace linnet::guitest

// The main window's names for numbers: the phonebook, the Contact column and
// the tool tips of the two lists, and "Name this number…".
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>

#include "base/list_columns.h"
#include "base/windows_1252.h"
#include "ui/application_title.h"
#include "ui/contacts_name_dialog.h"
#include "ui/contacts_tooltips.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "ui_main_form.h"

namespace linnet {

namespace {

// Long enough to be read by someone who looked away; the next message replaces it.
constexpr int kContactProblemMs = 30000;

int NumberColumnOf(bool active) {
  return active ? static_cast<int>(kNumberColumn) : static_cast<int>(kMissedNumberColumn);
}

}  // namespace

void TMainForm::BindContacts() {
  phonebook_ = std::make_unique<PhonebookService>();
  auto lookup = [this](const std::string& number) { return phonebook_->DisplayText(number); };
  activeList_->SetContactColumn(tr("Contact"), kNumberColumn, lookup);
  missedList_->SetContactColumn(tr("Contact"), kMissedNumberColumn, lookup);
  for (QTreeView* list : {ui_->ListView1, ui_->ListView2}) {
    list->setItemDelegate(new CellToolTipDelegate(list));
    list->setColumnHidden(static_cast<RowListModel*>(list->model())->ContactColumn(), true);
  }
  connect(phonebook_.get(), &PhonebookService::Updated, this, [this] {
    activeList_->ContactsChanged();
    missedList_->ContactsChanged();
  });
  connect(phonebook_.get(), &PhonebookService::FileProblem, this,
          [this](const QString& text) { statusBar()->showMessage(text, kContactProblemMs); });
  connect(this, &TMainForm::PreferencesChanged, this, &TMainForm::ApplyContactPreferences);

  // The item sits with the row's own command, so each pop-up still ends as before.
  nameNumber1_ = new QAction(tr("Name this number…"), this);
  nameNumber1_->setObjectName(QStringLiteral("NameThisNumber1"));
  nameNumber2_ = new QAction(tr("Name this number…"), this);
  nameNumber2_->setObjectName(QStringLiteral("NameThisNumber2"));
  const struct {
    QTreeView* list;
    QMenu* menu;
    QAction* item;
  } lists[] = {{ui_->ListView1, ui_->PopupMenu1, nameNumber1_},
               {ui_->ListView2, ui_->PopupMenu2, nameNumber2_}};
  for (const auto& each : lists) {
    const QList<QAction*> items = each.menu->actions();
    each.menu->insertAction(items.size() > 1 ? items.at(1) : nullptr, each.item);
    QTreeView* list = each.list;
    QAction* item = each.item;
    connect(item, &QAction::triggered, this, [this, list] { NameThisNumber(list); });
    auto update = [list, item] { item->setEnabled(list->selectionModel()->hasSelection()); };
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, item, update);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, item, update);
    connect(list->model(), &QAbstractItemModel::modelReset, item, update);
    update();
    connect(list->header(), &QHeaderView::sectionClicked, this, [this, list](int column) {
      if (column == static_cast<RowListModel*>(list->model())->ContactColumn()) {
        SortByContact(list);
      }
    });
  }
}

void TMainForm::ApplyContactPreferences() {
  const PhonebookPreferences& contacts = preferences_.phonebook;
  phonebook_->Apply(contacts);
  for (QTreeView* list : {ui_->ListView1, ui_->ListView2}) {
    const int column = static_cast<RowListModel*>(list->model())->ContactColumn();
    const bool wasHidden = list->isColumnHidden(column);
    list->setColumnHidden(column, !contacts.showContactColumn);
    if (contacts.showContactColumn && wasHidden) {
      list->setColumnWidth(column, contacts.contactColumnWidth);
    }
  }
}

// The Contact column's width lives with our preferences, apart from the
// window's stored layout, whose columns stay as they are.
void TMainForm::SaveContactColumnWidth() {
  if (!preferences_.phonebook.showContactColumn) return;
  const int stored = preferences_.phonebook.contactColumnWidth;
  int width = stored;
  for (QTreeView* list : {ui_->ListView1, ui_->ListView2}) {
    const int shown = list->columnWidth(static_cast<RowListModel*>(list->model())->ContactColumn());
    if (shown != stored && shown > 0) {
      width = shown;
      break;
    }
  }
  width = std::clamp(width, PhonebookPreferences::kMinColumnWidth,
                     PhonebookPreferences::kMaxColumnWidth);
  if (width == stored) return;
  Preferences changed = preferences_;
  changed.phonebook.contactColumnWidth = width;
  // Only the width: the window has nothing to apply, and a failure to
  // store it is not worth a message box on the way out.
  if (preferencesStore_.Save(changed).empty()) preferences_ = changed;
}

void TMainForm::SortByContact(QTreeView* list) {
  auto* model = static_cast<RowListModel*>(list->model());
  const bool active = list == ui_->ListView1;
  bool& ascending = contactSortAscending_[active ? 0 : 1];
  ascending = !ascending;
  const int cell = CellOfColumn(NumberColumnOf(active));
  model->Sort([&](Row a, Row b) {
    const QString first = phonebook_->DisplayText(model->Cell(a, cell));
    const QString second = phonebook_->DisplayText(model->Cell(b, cell));
    const int order = QString::localeAwareCompare(first, second);
    return ascending ? order < 0 : order > 0;
  });
}

QString TMainForm::ContactDisplayText(const std::string& number) const {
  return phonebook_->DisplayText(number);
}

QAction* TMainForm::NameNumberAction(QTreeView* list) const {
  return list == ui_->ListView1 ? nameNumber1_ : nameNumber2_;
}

void TMainForm::NameThisNumber(QTreeView* list) {
  auto* model = static_cast<RowListModel*>(list->model());
  const Row row = model->SelectedRow();
  if (row == nullptr) return;
  const bool active = list == ui_->ListView1;
  // The Number cell as the system sent it; the name is filed under that text.
  const std::string shown = model->Cell(row, CellOfColumn(NumberColumnOf(active)));
  const std::string number = Windows1252ToUtf8(shown);
  if (number.empty()) {
    statusBar()->showMessage(tr("This row has no number to name."), kStatusMessageMs);
    return;
  }
  NameNumber(number, shown, DialogParent());
}

void TMainForm::NameNumber(const std::string& number, const std::string& shown, QWidget* parent) {
  const phonebook::OwnEntry* own = FindOwnEntry(preferences_.phonebook.ownEntries, number);
  NameNumberDialog dialog(QString::fromStdString(number), own, phonebook_->DisplayText(shown),
                          parent);
  if (dialog.exec() != QDialog::Accepted) return;
  Preferences chosen = preferences_;
  if (!SetOwnEntry(chosen.phonebook.ownEntries, number, dialog.Name().toStdString(),
                   dialog.Company().toStdString())) {
    return;
  }
  const std::string problems = preferencesStore_.Save(chosen);
  if (!problems.empty()) {
    MessageBoxes::Show(parent, QString::fromStdString(problems), linnet::ApplicationTitle(),
                       MessageBoxButtons::Ok, MessageBoxIcon::Warning);
  }
  // Shown for this run even when it could not be stored.
  ApplyPreferences(chosen);
}

}  // namespace linnet

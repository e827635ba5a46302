/*
 * Shows the call journal in a sortable, filterable table, acts on the selected calls, counts
 * statistics and exports to CSV. The controls become a JournalFilter in Filter(); ApplyFilter
 * hands it to the HistoryModel, which reads through a HistoryWorker, and the model's Loaded signal
 * brings ShowLoaded, which updates the labels, selects the kept calls again and emits Loaded.
 * Changes to the journal are gathered by changedTimer_ into one ReadChanges. Statistics are
 * counted on the worker only while their tab is showing, and a generation number drops stale
 * results. An export runs on a second worker with an atomic cancel flag and a progress dialog, and
 * ends in ExportDone.
 */
#include "ui/history_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "journal/journal_csv.h"
#include "journal/journal_time.h"
#include "phonebook/phonebook_index.h"
#include "resources/image_lists.h"
#include "ui/application_title.h"
#include "ui/history_journal.h"
#include "ui/history_model.h"
#include "ui/history_statistics.h"
#include "ui/history_worker.h"
#include "ui/message_boxes.h"
#include "ui_history_window.h"

namespace linnet {

namespace {

// The progress dialog's range is 0 to this; a page's value is done * 1000 / total, so 120 of 480
// calls written shows 250.
constexpr int kProgressSteps = 1000;
constexpr int kProgressDelayMs = 400;  // a quick export shows no dialog

// The default chooseExportFile: a save dialog that adds ".csv" to a name typed without a suffix,
// and returns an empty string on cancel, which Export takes as "do nothing".
QString DefaultExportFile(QWidget* parent, const QString& suggested) {
  QFileDialog dialog(parent, HistoryWindow::tr("Export Calls"), suggested);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {HistoryWindow::tr("CSV files (*.csv)"), HistoryWindow::tr("All files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

// Fills in only the clock and the file chooser; dial, phonebook and nameNumber stay empty when not
// given, and the code checks them before each use.
HistoryServices WithDefaults(HistoryServices services) {
  if (!services.nowUtcMs) services.nowUtcMs = [] { return JournalNowUtcMs(); };
  if (!services.chooseExportFile) services.chooseExportFile = DefaultExportFile;
  return services;
}

// The count as text, "1 call" or the number grouped by the locale, such as "12,345 calls" in an
// English locale.
QString Calls(int64_t count) {
  return count == 1 ? HistoryWindow::tr("1 call")
                    : HistoryWindow::tr("%1 calls").arg(QLocale().toString(qlonglong(count)));
}

// Midnight at the start of the day in local time, as milliseconds since the epoch; the period
// bounds of Filter() come from here.
int64_t StartOfDayMs(const QDate& day) { return day.startOfDay().toMSecsSinceEpoch(); }

}  // namespace

// setupUi must run before BindControls, which reaches into the form. The worker must exist before
// the model, which takes a reference to it.
HistoryWindow::HistoryWindow(HistoryServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(WithDefaults(std::move(services))),
      ui_(std::make_unique<Ui::HistoryWindow>()) {
  ui_->setupUi(this);
  setWindowTitle(tr("%1 Call History").arg(ApplicationTitle()));
  setWindowIcon(GetHistoryIcon(HistoryIcon::CallHistory));
  // The opener reads services_.location each time it runs, so after SetLocation a Reopen opens the
  // new journal.
  worker_ = std::make_unique<HistoryWorker>(
      [this](JournalStatus& status) { return OpenJournalForReading(services_.location, status); });
  model_ = std::make_unique<HistoryModel>(*worker_);
  searchTimer_ = new QTimer(this);
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(kSearchDelayMs);
  noticeTimer_ = new QTimer(this);
  noticeTimer_->setSingleShot(true);
  changedTimer_ = new QTimer(this);
  changedTimer_->setSingleShot(true);
  changedTimer_->setInterval(kChangedDelayMs);
  BindControls();
  // Sets the combo to all days and applies the first filter, which starts the first reading.
  RangeChosen(kAllDays);
  UpdateActions();
}

// Sets the cancel flag first, so a running export stops at its next page. The table drops the
// model, and both workers are reset here, before the model and the form are destroyed.
HistoryWindow::~HistoryWindow() {
  CancelExport();
  ui_->CallsTable->setModel(nullptr);
  exportWorker_.reset();
  worker_.reset();
}

void HistoryWindow::BindControls() {
  QTableView* table = ui_->CallsTable;
  table->setModel(model_.get());
  table->verticalHeader()->hide();
  // Rows are the font's height plus 6 pixels.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  QHeaderView* header = table->horizontalHeader();
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  // The newest first; a click on a header sorts by it, a second click turns it round.
  header->setSortIndicator(kHistoryDateTime, Qt::DescendingOrder);
  header->setSortIndicatorShown(true);
  // One width per column, in column order, as a floor under each header's size hint.
  const int widths[kHistoryColumnCount] = {150, 80, 130, 180, 70, 70, 70, 60, 60, 140, 200};
  for (int column = 0; column < kHistoryColumnCount; ++column) {
    // Never narrower than its title and sort arrow: a translated title may be longer.
    table->setColumnWidth(column, std::max(widths[column], header->sectionSizeHint(column)));
  }
  table->setSortingEnabled(true);
  // The journal cannot sort by the phonebook's names: the arrow stays where it was.
  connect(header, &QHeaderView::sortIndicatorChanged, this,
          [this, header](int section, Qt::SortOrder) {
            if (section != kHistoryContact) {
              sortSection_ = section;
              return;
            }
            const QSignalBlocker blocker(header);
            header->setSortIndicator(
                sortSection_, model_->Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
          });
  if (services_.phonebook) {
    // The phonebook is asked on each lookup, so the newest index is used. The display view points
    // into that index, so it is copied into a QString while the shared_ptr keeps the index alive.
    model_->SetContactLookup([this](const std::string& number) {
      const std::shared_ptr<const phonebook::PhonebookIndex> index = services_.phonebook();
      const std::string_view display = index->Lookup(number).display;
      return QString::fromUtf8(display.data(), static_cast<qsizetype>(display.size()));
    });
  }
  // Always created, so NameNumberAction() has something to return; it only appears in the context
  // menu when services_.nameNumber is set.
  nameNumber_ = new QAction(tr("Name this number…"), this);
  nameNumber_->setObjectName(QStringLiteral("NameThisNumberAction"));
  connect(nameNumber_, &QAction::triggered, this, &HistoryWindow::NameThisNumber);

  ui_->CallBackAction->setIcon(QIcon(ActionIconPath(6)));
  for (QAction* action : {ui_->CallBackAction, ui_->CopyNumberAction, ui_->MarkHandledAction,
                          ui_->MarkNotHandledAction, ui_->DeleteAction, ui_->FindAction,
                          ui_->RefreshAction, ui_->ExportAction, ui_->CloseAction}) {
    // Shortcuts work wherever the focus is in the window.
    addAction(action);
  }
  // Both the main Return key and the keypad's Enter key call back.
  ui_->CallBackAction->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // Delete and Copy move from the window to the table, so their keys act only while the table or
  // its children have focus. The Delete key in the search box then edits text instead of deleting
  // calls.
  ui_->DeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ui_->CopyNumberAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  table->addAction(ui_->DeleteAction);
  table->addAction(ui_->CopyNumberAction);
  removeAction(ui_->DeleteAction);
  removeAction(ui_->CopyNumberAction);

  connect(ui_->CallBackAction, &QAction::triggered, this, &HistoryWindow::CallBack);
  connect(ui_->CopyNumberAction, &QAction::triggered, this, &HistoryWindow::CopyNumber);
  connect(ui_->MarkHandledAction, &QAction::triggered, this, [this] { MarkHandled(true); });
  connect(ui_->MarkNotHandledAction, &QAction::triggered, this, [this] { MarkHandled(false); });
  connect(ui_->DeleteAction, &QAction::triggered, this, &HistoryWindow::DeleteSelected);
  connect(ui_->FindAction, &QAction::triggered, this, [this] {
    ui_->SearchEdit->setFocus(Qt::ShortcutFocusReason);
    ui_->SearchEdit->selectAll();
  });
  connect(ui_->RefreshAction, &QAction::triggered, this, &HistoryWindow::Refresh);
  connect(ui_->RefreshButton, &QPushButton::clicked, this, &HistoryWindow::Refresh);
  connect(ui_->ExportAction, &QAction::triggered, this, &HistoryWindow::Export);
  connect(ui_->ExportButton, &QPushButton::clicked, this, &HistoryWindow::Export);
  connect(ui_->CloseAction, &QAction::triggered, this, &QWidget::close);
  connect(ui_->CloseButton, &QPushButton::clicked, this, &QWidget::close);

  // Typing waits for a pause; the other filters apply at once.
  connect(ui_->SearchEdit, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
  // Return applies at once; ApplyFilter stops the timer, so the pending pause does not apply the
  // same filter again.
  connect(ui_->SearchEdit, &QLineEdit::returnPressed, this, &HistoryWindow::ApplyFilter);
  connect(searchTimer_, &QTimer::timeout, this, &HistoryWindow::ApplyFilter);
  // activated fires only on the user's choice, not when RangeChosen sets the index itself.
  connect(ui_->RangeCombo, &QComboBox::activated, this, &HistoryWindow::RangeChosen);
  connect(ui_->KindCombo, &QComboBox::activated, this, &HistoryWindow::ApplyFilter);
  // The two dates stay in order: moving From past Until moves Until along, and Until before From
  // moves From back.
  connect(ui_->FromDate, &QDateEdit::dateChanged, this, [this](QDate from) {
    if (ui_->UntilDate->date() < from) ui_->UntilDate->setDate(from);
    ApplyFilter();
  });
  connect(ui_->UntilDate, &QDateEdit::dateChanged, this, [this](QDate until) {
    if (ui_->FromDate->date() > until) ui_->FromDate->setDate(until);
    ApplyFilter();
  });

  // Which commands are enabled depends on the selected entries' fields, so every kind of model
  // change checks them again.
  connect(model_.get(), &HistoryModel::Loaded, this, &HistoryWindow::ShowLoaded);
  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, &HistoryWindow::UpdateActions);
  connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, &HistoryWindow::UpdateActions);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &HistoryWindow::UpdateActions);
  connect(model_.get(), &QAbstractItemModel::dataChanged, this, &HistoryWindow::UpdateActions);
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &HistoryWindow::UpdateActions);
  connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // Only the row both clicks selected.
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1 && rows.front() == index.row()) CallBack();
  });
  connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(ui_->CallBackAction);
    menu.addAction(ui_->CopyNumberAction);
    if (services_.nameNumber) menu.addAction(nameNumber_);
    menu.addSeparator();
    menu.addAction(ui_->MarkHandledAction);
    menu.addAction(ui_->MarkNotHandledAction);
    menu.addSeparator();
    menu.addAction(ui_->DeleteAction);
    menu.setDefaultAction(ui_->CallBackAction);
    menu.exec(table->viewport()->mapToGlobal(at));
  });
  // Opening the statistics tab counts the statistics if the filter or the journal changed since
  // the last count.
  connect(ui_->Tabs, &QTabWidget::currentChanged, this, &HistoryWindow::ShowStatistics);
  connect(noticeTimer_, &QTimer::timeout, ui_->NoticeLabel, &QLabel::clear);
  connect(changedTimer_, &QTimer::timeout, this, &HistoryWindow::ReadChanges);
}

int64_t HistoryWindow::Now() const { return services_.nowUtcMs(); }

// The dates are reset only when custom is chosen while they are hidden, so choosing custom again
// keeps the user's dates. The blockers keep the two setDate calls from applying the filter; it is
// applied once, at the end.
void HistoryWindow::RangeChosen(int range) {
  ui_->RangeCombo->setCurrentIndex(range);
  const bool custom = range == kCustomDays;
  if (custom && !ui_->FromDate->isVisible()) {
    // A custom period starts as the last week, for the user to widen.
    const QDate today = QDateTime::fromMSecsSinceEpoch(Now()).date();
    const QSignalBlocker fromBlocker(ui_->FromDate);
    const QSignalBlocker untilBlocker(ui_->UntilDate);
    // Today and the six days before it: if today is the 10th, the 4th to the 10th.
    ui_->FromDate->setDate(today.addDays(-6));
    ui_->UntilDate->setDate(today);
  }
  ui_->FromDate->setVisible(custom);
  ui_->ToLabel->setVisible(custom);
  ui_->UntilDate->setVisible(custom);
  ApplyFilter();
}

JournalFilter HistoryWindow::Filter() const {
  JournalFilter filter;
  filter.search = ui_->SearchEdit->text().trimmed().toStdString();
  // The calls of the contacts whose names hold the text are found too.
  if (services_.phonebook && !filter.search.empty()) {
    filter.searchNumbers = services_.phonebook()->NumbersNamed(filter.search);
  }
  const QDate today = QDateTime::fromMSecsSinceEpoch(Now()).date();
  // From the start of the day count-1 days back to the start of tomorrow. days(7) on the 10th
  // gives the start of the 4th to the start of the 11th.
  const auto days = [&](int count) {
    filter.fromUtcMs = StartOfDayMs(today.addDays(1 - count));
    filter.untilUtcMs = StartOfDayMs(today.addDays(1));
  };
  switch (ui_->RangeCombo->currentIndex()) {
    case kToday:
      days(1);
      break;
    case kLast7Days:
      days(7);
      break;
    case kLast30Days:
      days(30);
      break;
    case kCustomDays:
      filter.fromUtcMs = StartOfDayMs(ui_->FromDate->date());
      // One day added, so the Until date is counted whole.
      filter.untilUtcMs = StartOfDayMs(ui_->UntilDate->date().addDays(1));
      break;
    // All days leaves both bounds as JournalFilter sets them, which ShowLoaded reads as "no
    // period".
    default:
      break;
  }
  // In the order of the kind combo's items. An index outside the table, such as -1 for no choice,
  // falls back to All.
  static constexpr JournalKind kKinds[] = {
      JournalKind::All,        JournalKind::Incoming, JournalKind::Outgoing,  JournalKind::Missed,
      JournalKind::Unanswered, JournalKind::Handled,  JournalKind::NotHandled};
  const int kind = ui_->KindCombo->currentIndex();
  filter.kind =
      kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind] : JournalKind::All;
  return filter;
}

void HistoryWindow::ApplyFilter() {
  // Stops a pending search delay, since the filter built here already holds the typed text.
  searchTimer_->stop();
  model_->SetFilter(Filter());
  StatisticsChanged();
}

void HistoryWindow::Refresh() {
  // Reopen before reading, so a journal created since the last opening is found.
  worker_->Reopen();
  ApplyFilter();
}

void HistoryWindow::JournalChanged() {
  // Not restarted by later changes: a steady stream must not put the reading off.
  if (!changedTimer_->isActive()) changedTimer_->start();
}

// The selected calls are kept by id, not row, because new calls shift the rows. SelectKept selects
// them again once ShowLoaded sees the reading done.
void HistoryWindow::ReadChanges() {
  keptIds_ = SelectedIds([](const JournalEntry&) { return true; });
  // A journal that was not there yet (or could not be read) is opened again.
  if (!model_->Status().IsOk()) worker_->Reopen();
  model_->Reload();
  StatisticsChanged();
}

void HistoryWindow::SelectKept() {
  // exchange empties keptIds_, so the selection is restored only once per reading. Ids no longer
  // in the model's rows are dropped, and ClearAndSelect replaces the old selection.
  const std::vector<int64_t> kept = std::exchange(keptIds_, {});
  QItemSelection selection;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (std::find(kept.begin(), kept.end(), model_->Entry(row).id) != kept.end()) {
      selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    }
  }
  ui_->CallsTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The same location does nothing. errorShown_ is reset so an error in the new journal can raise
// its message box once.
void HistoryWindow::SetLocation(const std::string& location) {
  if (location == services_.location) return;
  services_.location = location;
  errorShown_ = false;
  Refresh();
}

// Focus goes to the table only on the first show; later shows keep wherever the user left it.
void HistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!started_) {
    started_ = true;
    ui_->CallsTable->setFocus();
  }
}

// A journal not found is shown as "no calls yet" with its path. Any other error shows its message
// in the label and, once per window, in a box. A good reading updates the count only once the
// model has a total.
void HistoryWindow::ShowLoaded() {
  const JournalStatus& status = model_->Status();
  if (model_->Loading()) return;  // the last rows and count stay until new ones are there
  if (!keptIds_.empty()) SelectKept();
  ui_->MessageLabel->setVisible(!status.IsOk());
  if (status.error == JournalError::NotFound) {
    ui_->MessageLabel->setText(
        tr("No calls have been recorded yet: there is no call journal at %1.")
            .arg(QString::fromStdString(HistoryJournalLocation(services_.location))));
    ui_->CountLabel->setText(tr("No calls"));
  } else if (!status.IsOk()) {
    const QString message = QString::fromStdString(status.message);
    ui_->MessageLabel->setText(message);
    ui_->CountLabel->clear();
    if (!errorShown_) {
      // Once per window; the line above stays.
      errorShown_ = true;
      MessageBoxes::Show(this, message, ApplicationTitle(), MessageBoxButtons::Ok,
                         MessageBoxIcon::Warning);
    }
  } else if (model_->Total()) {  // else the last count stays until the new one is there
    ui_->MessageLabel->clear();
    const int64_t total = *model_->Total();
    const JournalFilter& filter = model_->Filter();
    // Only with no search, no period start and kind All is an empty result "No calls"; any filter,
    // a custom period included, makes it "No calls match".
    const bool everything =
        filter.search.empty() && !filter.fromUtcMs && filter.kind == JournalKind::All;
    ui_->CountLabel->setText(total == 0 ? (everything ? tr("No calls") : tr("No calls match"))
                                        : Calls(total));
  }
  UpdateActions();
  // Emitted only when the reading has finished, since the early return above skips it while
  // loading.
  emit Loaded();
}

// Counts only while the statistics tab is current and the generation shown is not the newest.
// statisticsShown_ is set before counting, so going back and forth between tabs does not count the
// same generation twice.
void HistoryWindow::ShowStatistics() {
  if (ui_->Tabs->currentWidget() != ui_->StatisticsPage) return;
  if (statisticsShown_ == statisticsWanted_) return;
  const int wanted = statisticsShown_ = statisticsWanted_;
  ui_->Statistics->ShowPending(tr("Counting…"));
  // statisticsWanted_ is read on the worker thread, which is why it is atomic. If the filter
  // changes twice quickly, generation 3 then 4, the job for 3 sees 4 wanted and returns without
  // counting.
  worker_->Post([this, filter = model_->Filter(), wanted](
                    JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    JournalStatistics statistics;
    JournalStatus status = opened;
    if (statisticsWanted_ != wanted) return {};
    if (store) status = store->Statistics(filter, statistics);
    return [this, wanted, status, statistics] {
      // Checked again on delivery: a filter changed during the count makes the result stale.
      if (wanted != statisticsWanted_) return;
      if (status.IsOk()) {
        ui_->Statistics->Show(statistics);
      } else {
        // An empty set clears the charts before the message is put over them.
        ui_->Statistics->Show({});
        ui_->Statistics->ShowPending(status.error == JournalError::NotFound
                                         ? tr("No calls have been recorded yet.")
                                         : QString::fromStdString(status.message));
      }
    };
  });
}

void HistoryWindow::StatisticsChanged() {
  ++statisticsWanted_;
  ShowStatistics();
}

std::vector<int> HistoryWindow::SelectedRows() const {
  std::vector<int> rows;
  // QItemSelectionModel::selectedRows gives only the rows whose every column is selected. The sort
  // puts them top to bottom, so front() is the topmost.
  for (const QModelIndex& index : ui_->CallsTable->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<int64_t> HistoryWindow::SelectedIds(
    const std::function<bool(const JournalEntry&)>& which) const {
  std::vector<int64_t> ids;
  // Ids come out in the table's top-to-bottom order.
  for (int row : SelectedRows()) {
    const JournalEntry& entry = model_->Entry(row);
    if (which(entry)) ids.push_back(entry.id);
  }
  return ids;
}

// Each flag is true if any selected call has it. A call with 3 missed and 1 unhandled enables both
// marks.
void HistoryWindow::UpdateActions() {
  const std::vector<int> rows = SelectedRows();
  bool number = false, unhandled = false, handled = false;
  for (int row : rows) {
    const JournalEntry& entry = model_->Entry(row);
    number = number || !entry.number.empty();
    unhandled = unhandled || entry.unhandledCount > 0;
    handled = handled || (entry.missedCount > 0 && entry.unhandledCount < entry.missedCount);
  }
  // Calling back needs a dial service, exactly one row and a number on it.
  ui_->CallBackAction->setEnabled(services_.dial && rows.size() == 1 && number);
  ui_->CopyNumberAction->setEnabled(number);
  nameNumber_->setEnabled(services_.nameNumber && rows.size() == 1 && number);
  ui_->MarkHandledAction->setEnabled(unhandled);
  ui_->MarkNotHandledAction->setEnabled(handled);
  ui_->DeleteAction->setEnabled(!rows.empty());
  // Export needs a readable journal with rows, and no export already running.
  const bool some = model_->Status().IsOk() && model_->rowCount() > 0;
  ui_->ExportAction->setEnabled(some && !Exporting());
  ui_->ExportButton->setEnabled(some && !Exporting());
}

void HistoryWindow::Notice(const QString& text) {
  ui_->NoticeLabel->setText(text);
  // A new notice replaces the one before it and restarts the countdown of kNoticeMs.
  noticeTimer_->start(kNoticeMs);
}

void HistoryWindow::CallBack() {
  const std::vector<int> rows = SelectedRows();
  if (!services_.dial || rows.size() != 1) return;
  const JournalEntry entry = model_->Entry(rows.front());
  if (entry.number.empty()) return;
  // The persistent index follows the row, so dial can tell whether it is still selected; if not,
  // it answers NotChosen.
  const QPersistentModelIndex row(model_->index(rows.front(), 0));
  switch (services_.dial(ui_->CallsTable, row, entry.number)) {
    case SiblingSend::Sent:
      Notice(tr("Calling %1.").arg(QString::fromStdString(entry.number)));
      // Calling a missed caller back deals with the missed call.
      if (entry.unhandledCount > 0) {
        model_->SetHandled({entry.id}, DesktopHandledMark(true, Now()));
      }
      break;
    case SiblingSend::NoSibling:
      Notice(tr("No telephony application answered; nothing was dialled."));
      break;
    case SiblingSend::NotChosen:
      Notice(tr("The call is no longer selected."));
      break;
  }
}

void HistoryWindow::CopyNumber() {
  QStringList numbers;
  // Calls without a number are skipped; the rest are copied one per line. One number names itself
  // in the notice, more give their count.
  for (int row : SelectedRows()) {
    const std::string& number = model_->Entry(row).number;
    if (!number.empty()) numbers << QString::fromStdString(number);
  }
  if (numbers.isEmpty()) return;
  QApplication::clipboard()->setText(numbers.join('\n'));
  Notice(numbers.size() == 1 ? tr("Copied %1.").arg(numbers.first())
                             : tr("Copied %1 numbers.").arg(numbers.size()));
}

void HistoryWindow::NameThisNumber() {
  const std::vector<int> rows = SelectedRows();
  if (!services_.nameNumber || rows.size() != 1) return;
  const std::string number = model_->Entry(rows.front()).number;
  if (!number.empty()) services_.nameNumber(this, number);
}

void HistoryWindow::ContactsChanged() {
  model_->ContactsChanged();
  // A search by name may find other calls now.
  if (!model_->Filter().search.empty()) ApplyFilter();
}

void HistoryWindow::MarkHandled(bool handled) {
  // The same tests as UpdateActions, so only calls whose mark would change are sent. Marking
  // handled skips calls with no unhandled misses.
  const std::vector<int64_t> ids = SelectedIds([handled](const JournalEntry& entry) {
    return handled ? entry.unhandledCount > 0
                   : entry.missedCount > 0 && entry.unhandledCount < entry.missedCount;
  });
  if (ids.empty()) return;
  // The notice counts the ids sent; the count the store reports back is not used.
  const int64_t count = static_cast<int64_t>(ids.size());
  model_->SetHandled(
      ids, DesktopHandledMark(handled, Now()),
      [this, handled, count](const JournalStatus& status, int64_t) {
        if (!status.IsOk()) {
          MessageBoxes::Show(this, QString::fromStdString(status.message), ApplicationTitle(),
                             MessageBoxButtons::Ok, MessageBoxIcon::Warning);
          return;
        }
        StatisticsChanged();
        Notice(tr("Marked %1 %2.").arg(Calls(count), handled ? tr("handled") : tr("not handled")));
      });
}

void HistoryWindow::DeleteSelected() {
  const std::vector<int64_t> ids = SelectedIds([](const JournalEntry&) { return true; });
  if (ids.empty()) return;
  const int64_t count = static_cast<int64_t>(ids.size());
  // Asks first, with the count in the locale's grouping, and adds that the deletion cannot be
  // undone.
  const QString question = count == 1 ? tr("Delete the selected call from the call history?")
                                      : tr("Delete the %1 selected calls from the call history?")
                                            .arg(QLocale().toString(qlonglong(count)));
  if (MessageBoxes::Show(this, question + tr(" This cannot be undone."), ApplicationTitle(),
                         MessageBoxButtons::OkCancel,
                         MessageBoxIcon::Question) != MessageBoxAnswer::Ok) {
    return;
  }
  // The notice uses the count the store reports as deleted.
  model_->Delete(ids, [this](const JournalStatus& status, int64_t deleted) {
    if (!status.IsOk()) {
      MessageBoxes::Show(this, QString::fromStdString(status.message), ApplicationTitle(),
                         MessageBoxButtons::Ok, MessageBoxIcon::Warning);
      return;
    }
    StatisticsChanged();
    Notice(tr("Deleted %1.").arg(Calls(deleted)));
  });
}

bool HistoryWindow::Exporting() const { return exportWorker_ != nullptr; }

// Suggests "calls-<today in ISO form>.csv" in Documents, or in the home folder if there is none.
// The dialog neither resets nor closes itself; ExportDone closes it.
void HistoryWindow::Export() {
  if (Exporting()) return;
  const QDate today = QDateTime::fromMSecsSinceEpoch(Now()).date();
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  const QString suggested =
      QDir(folder).filePath(QStringLiteral("calls-%1.csv").arg(today.toString(Qt::ISODate)));
  const QString path = services_.chooseExportFile(this, suggested);
  if (path.isEmpty()) return;

  exportCancel_ = std::make_shared<std::atomic<bool>>(false);
  progress_ = new QProgressDialog(tr("Exporting calls to %1…").arg(path), tr("Cancel"), 0,
                                  kProgressSteps, this);
  progress_->setWindowTitle(ApplicationTitle());
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(kProgressDelayMs);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, &HistoryWindow::CancelExport);

  // A worker of its own, so the table's readings go on during a long export.
  exportWorker_ = std::make_unique<HistoryWorker>(
      [this](JournalStatus& status) { return OpenJournalForReading(services_.location, status); });
  HistoryWorker* worker = exportWorker_.get();
  // Filter, sort and direction are taken now, so the file holds the calls as the table showed them
  // when Export was chosen.
  const JournalFilter filter = model_->Filter();
  const JournalColumn sort = model_->SortColumn();
  const bool descending = model_->Descending();
  // The path in the file system's own encoding.
  const std::string file = QFile::encodeName(path).toStdString();
  // The names as they are now, for the whole file.
  std::shared_ptr<const phonebook::PhonebookIndex> contacts;
  if (services_.phonebook) contacts = services_.phonebook();
  worker->Post([this, worker, filter, sort, descending, file, path, cancel = exportCancel_,
                contacts, pageWritten = services_.exportPageWritten](
                   JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    JournalStatus status = opened;
    int64_t written = 0;
    if (store) {
      JournalCsvOptions options;
      // Spreadsheets read the file as UTF-8 only when it says so.
      options.byteOrderMark = true;
      if (contacts) {
        options.extraColumnTitle = "Contact";
        options.extraColumn = [&contacts](const JournalEntry& entry) {
          return std::string(contacts->Lookup(entry.number).display);
        };
      }
      status = JournalExportCsvFile(
          *store, filter, sort, descending, file, options,
          [&](int64_t done, int64_t total) {
            if (pageWritten) pageWritten(done);
            worker->Deliver([this, done, total] {
              if (progress_ && total > 0) {
                progress_->setValue(static_cast<int>(done * kProgressSteps / total));
              }
            });
            return !cancel->load();
          },
          &written);
    }
    // The result goes back to ExportDone with the count written and the chosen path.
    return [this, status, written, path] { ExportDone(status, written, path); };
  });
  UpdateActions();
}

void HistoryWindow::CancelExport() {
  // Only sets the flag; the export stops at its next page and ends in ExportDone. Nothing is set
  // when no export runs.
  if (exportCancel_) exportCancel_->store(true);
}

void HistoryWindow::ExportDone(const JournalStatus& status, int64_t written, const QString& path) {
  if (progress_) {
    // Disconnected first: closing a QProgressDialog emits canceled, which would otherwise call
    // CancelExport.
    progress_->disconnect(this);
    progress_->close();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  // Not from within its own answer: the worker goes once this has returned.
  exportWorker_.release()->deleteLater();
  exportCancel_.reset();
  if (status.IsOk()) {
    Notice(tr("Exported %1 to %2.").arg(Calls(written), path));
  } else if (status.error == JournalError::Cancelled) {
    Notice(tr("The export was stopped; no file was written."));
  } else {
    MessageBoxes::Show(this, QString::fromStdString(status.message), ApplicationTitle(),
                       MessageBoxButtons::Ok, MessageBoxIcon::Warning);
  }
  UpdateActions();
}

// Both the reading worker and any export must be finished.
bool HistoryWindow::Idle() const { return worker_->Idle() && !Exporting(); }

}  // namespace linnet

#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/journal_types.h"
#include "ui/sibling_send.h"

namespace Ui {
class HistoryWindow;
}

class QAbstractItemView;
class QAction;
class QProgressDialog;
class QTimer;

namespace linnet {

namespace phonebook {
class PhonebookIndex;
}

class HistoryModel;
class HistoryWorker;

// What the history window takes from its surroundings; tests replace them.
struct HistoryServices {
  // The journal as the preferences name it: empty for the local file.
  std::string location;
  // The wall clock, milliseconds since 1970 UTC (default: the system's).
  std::function<int64_t()> nowUtcMs;
  // Calls `number` back the way the main window's Call command does, while
  // `row` is still the selected row of `list`. None: no calling back.
  std::function<SiblingSend(QAbstractItemView* list, const QPersistentModelIndex& row,
                            const std::string& number)>
      dial;
  // Asks where to export to, `suggested` first; empty when the user cancels
  // (default: a file dialog).
  std::function<QString(QWidget* parent, const QString& suggested)> chooseExportFile;
  // The phonebook's newest index, for the Contact column, the search by name
  // and the export's contact column. None: no names.
  std::function<std::shared_ptr<const phonebook::PhonebookIndex>()> phonebook;
  // "Name this number…" for a number (UTF-8). None: no such command.
  std::function<void(QWidget* parent, const std::string& number)> nameNumber;
  // Test seam: runs on the export's thread after each page it wrote.
  std::function<void(int64_t written)> exportPageWritten;
};

// File -> "Call History…": the journal's calls, searched as the user types,
// filtered by period and kind, sorted by any column, with the count of
// matching calls; per call: call back, copy the number, mark handled or not
// handled, delete; the calls shown exported to CSV; and their statistics. All
// reading and writing of the journal runs on a thread of its own.
class HistoryWindow : public QWidget {
  Q_OBJECT

 public:
  // The search waits this long after the last key before it asks the journal.
  static constexpr int kSearchDelayMs = 250;
  static constexpr int kNoticeMs = 10000;
  // A busy office records a call every few seconds: one reading for a burst.
  static constexpr int kChangedDelayMs = 500;
  enum Range { kToday, kLast7Days, kLast30Days, kAllDays, kCustomDays };

  explicit HistoryWindow(HistoryServices services, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  // The filter the controls describe now.
  JournalFilter Filter() const;
  // Shows the calls of the controls' filter now (the search's delay is over).
  void ApplyFilter();
  // Reads the journal again (F5); a journal created since is found.
  void Refresh();
  // The journal changed (calls recorded, marks of this desk or another): read
  // again kChangedDelayMs after the first change (the changes meanwhile come
  // with it), the selected calls still selected.
  void JournalChanged();
  QTimer* ChangedTimer() const { return changedTimer_; }
  // Another journal (the preferences changed): opened and shown afresh.
  void SetLocation(const std::string& location);
  const std::string& Location() const { return services_.location; }

  // The commands, on the selected calls.
  void CallBack();
  void CopyNumber();
  void NameThisNumber();
  QAction* NameNumberAction() const { return nameNumber_; }
  // The phonebook changed: names shown and a search by name follow it.
  void ContactsChanged();
  void MarkHandled(bool handled);
  void DeleteSelected();
  void Export();
  void CancelExport();
  bool Exporting() const;

  // Nothing left to read, write or deliver (tests, the benchmark).
  bool Idle() const;

  Ui::HistoryWindow& Form() const { return *ui_; }
  HistoryModel& Model() const { return *model_; }
  QTimer* SearchTimer() const { return searchTimer_; }
  QProgressDialog* ExportProgress() const { return progress_; }
  // The selected calls, in the table's order.
  std::vector<int> SelectedRows() const;

 signals:
  // The journal answered: the count, a page or an error is shown.
  void Loaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BindControls();
  void RangeChosen(int range);
  void ShowLoaded();
  void ShowStatistics();
  void StatisticsChanged();
  void UpdateActions();
  void Notice(const QString& text);
  void ReadChanges();
  void SelectKept();
  void ExportDone(const JournalStatus& status, int64_t written, const QString& path);
  int64_t Now() const;
  std::vector<int64_t> SelectedIds(const std::function<bool(const JournalEntry&)>& which) const;

  HistoryServices services_;
  std::unique_ptr<Ui::HistoryWindow> ui_;
  std::unique_ptr<HistoryModel> model_;
  std::unique_ptr<HistoryWorker> worker_;  // after the model: it goes first
  std::unique_ptr<HistoryWorker> exportWorker_;
  std::shared_ptr<std::atomic<bool>> exportCancel_;
  QProgressDialog* progress_ = nullptr;
  QTimer* searchTimer_ = nullptr;
  QTimer* noticeTimer_ = nullptr;
  QAction* nameNumber_ = nullptr;
  int sortSection_ = 0;  // the column the calls are sorted by
  QTimer* changedTimer_ = nullptr;
  // Selected before a reading for a change; selected again when it is shown.
  std::vector<int64_t> keptIds_;
  bool started_ = false;
  bool errorShown_ = false;
  // Filters and changes so far, for the statistics (the worker skips a
  // reading that is no longer wanted), and the one they show.
  std::atomic<int> statisticsWanted_{0};
  int statisticsShown_ = -1;
};

}  // namespace linnet

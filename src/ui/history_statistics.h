#pragma once

#include <QWidget>

#include "journal/journal_types.h"

class QChart;
class QChartView;
class QLabel;

namespace linnet {

// The history's statistics of the calls its filter shows, to look at rather
// than read: the totals and waits in figures, and four charts — calls per
// hour of the day and per day (answered, missed, the rest), answered against
// missed, and the busiest extensions.
class HistoryStatisticsView : public QWidget {
  Q_OBJECT

 public:
  // Above this many days the calls per day are a line, not bars.
  static constexpr int kMostDayBars = 31;

  explicit HistoryStatisticsView(QWidget* parent = nullptr);

  void Show(const JournalStatistics& statistics);
  // While the figures are read again, or when they cannot be.
  void ShowPending(const QString& text);

  const JournalStatistics& Shown() const { return shown_; }
  QChart* PerHourChart() const;
  QChart* PerDayChart() const;
  QChart* AnsweredChart() const;
  QChart* ExtensionsChart() const;
  QLabel* SummaryLabel() const { return summary_; }

 private:
  QChartView* AddChart(const QString& name, int row, int column);

  JournalStatistics shown_;
  QLabel* summary_ = nullptr;
  QChartView* perHour_ = nullptr;
  QChartView* perDay_ = nullptr;
  QChartView* answered_ = nullptr;
  QChartView* extensions_ = nullptr;
};

}  // namespace linnet

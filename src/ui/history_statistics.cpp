/*
 * Shows journal statistics as a rich-text summary and four charts in a grid: per hour, per day,
 * answered against missed, and busiest extensions. Show builds each chart anew and swaps it into
 * its view with Replace, which deletes the chart it displaces. Every bar chart splits calls the
 * same way, into answered, missed and the rest, through NewSets, Add and AddSplitBars. The
 * constructor shows empty statistics so each view has a chart before data arrive; ShowPending
 * changes only the summary text.
 */
#include "ui/history_statistics.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

#include "calls/call_time_text.h"

namespace linnet {

namespace {

// One colour per kind of call, shared by bars, lines and slices so a kind looks the same in every
// chart.
const QColor kAnswered(0x2f, 0x9e, 0x4f);
const QColor kMissed(0xd2, 0x3c, 0x32);
const QColor kOther(0x9a, 0xa5, 0xb1);
const QColor kCalls(0x2f, 0x6f, 0xb0);

// Calls neither answered nor missed: outgoing calls nobody took, and
// incoming ones that ended unanswered without a missed row.
int64_t Others(const JournalCallSplit& split) {
  // Clamped so counts that do not add up never give a negative bar; 10 calls, 7 answered and 2
  // missed leave 1.
  return std::max<int64_t>(0, split.calls - split.answered - split.missed);
}

struct SplitSets {
  QBarSet* answered;
  QBarSet* missed;
  QBarSet* other;
};

SplitSets NewSets() {
  // The order answered, missed, other is the order they stack.
  SplitSets sets{new QBarSet(QStringLiteral("Answered")), new QBarSet(QStringLiteral("Missed")),
                 new QBarSet(QStringLiteral("Not answered"))};
  sets.answered->setColor(kAnswered);
  sets.missed->setColor(kMissed);
  sets.other->setColor(kOther);
  // No borders, so thin stacked bars are not drawn over by outlines.
  for (QBarSet* set : {sets.answered, sets.missed, sets.other})
    set->setBorderColor(Qt::transparent);
  return sets;
}

void Add(SplitSets& sets, const JournalCallSplit& split) {
  sets.answered->append(static_cast<qreal>(split.answered));
  sets.missed->append(static_cast<qreal>(split.missed));
  // The third set gets the remainder, so each stack adds up to the calls of its category.
  sets.other->append(static_cast<qreal>(Others(split)));
}

// Axis labels small and whole: a chart has little room for them.
template <typename Axis>
Axis* Labelled(Axis* axis) {
  QFont font = axis->labelsFont();
  // 85% of the default size, but never under 6 points: 9 points become 7.65.
  font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
  axis->setLabelsFont(font);
  // Labels stay whole instead of being cut short.
  axis->setTruncateLabels(false);
  return axis;
}

// A count axis that ends on a whole number a little above the highest bar.
QValueAxis* CountAxis(int64_t highest) {
  auto* axis = Labelled(new QValueAxis);
  axis->setLabelFormat(QStringLiteral("%d"));
  // At least 4, so an empty or quiet period still gets a few ticks (0 gives 0 to 4);
  // applyNiceNumbers then rounds the top to a tidy value.
  axis->setRange(0, static_cast<qreal>(std::max<int64_t>(highest, 4)));
  axis->applyNiceNumbers();
  return axis;
}

// The three sets as stacked bars over the categories, with a count axis.
void AddSplitBars(QChart* chart, QAbstractBarSeries* series, const SplitSets& sets,
                  const QStringList& categories, int64_t highest, bool horizontal) {
  // The series takes over the three sets.
  series->append({sets.answered, sets.missed, sets.other});
  chart->addSeries(series);
  auto* categoryAxis = Labelled(new QBarCategoryAxis);
  categoryAxis->append(categories);
  // Horizontal bars put the categories on the left and the counts along the bottom; vertical bars
  // swap them.
  chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  series->attachAxis(categoryAxis);
  QValueAxis* countAxis = CountAxis(highest);
  chart->addAxis(countAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  series->attachAxis(countAxis);
}

QChart* NewChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  // Charts are rebuilt on every Show, so animation would only replay.
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  return chart;
}

// Counts in the user's locale, with its digit grouping.
QString Count(int64_t value) { return QLocale().toString(static_cast<qlonglong>(value)); }

// A chart view does not delete the chart it gives up.
void Replace(QChartView* view, QChart* chart) {
  QChart* old = view->chart();
  // The view no longer owns the old chart after setChart, so it is deleted here.
  view->setChart(chart);
  delete old;
}

}  // namespace

HistoryStatisticsView::HistoryStatisticsView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("StatisticsSummary"));
  summary_->setWordWrap(true);
  // Rich text for the bold numbers; ShowPending escapes its plain text to suit.
  summary_->setTextFormat(Qt::RichText);
  // The summary spans both columns above the four charts.
  layout->addWidget(summary_, 0, 0, 1, 2);
  perHour_ = AddChart(QStringLiteral("PerHourChart"), 1, 0);
  perDay_ = AddChart(QStringLiteral("PerDayChart"), 1, 1);
  answered_ = AddChart(QStringLiteral("AnsweredChart"), 2, 0);
  extensions_ = AddChart(QStringLiteral("ExtensionsChart"), 2, 1);
  // The two chart rows share the height; the summary row keeps its natural size.
  layout->setRowStretch(1, 1);
  layout->setRowStretch(2, 1);
  // Empty statistics give every view a chart straight away.
  Show({});
}

QChartView* HistoryStatisticsView::AddChart(const QString& name, int row, int column) {
  auto* view = new QChartView(this);
  view->setObjectName(name);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(240, 180);
  // AddChart relies on the QGridLayout the constructor made first.
  static_cast<QGridLayout*>(layout())->addWidget(view, row, column);
  return view;
}

QChart* HistoryStatisticsView::PerHourChart() const { return perHour_->chart(); }
QChart* HistoryStatisticsView::PerDayChart() const { return perDay_->chart(); }
QChart* HistoryStatisticsView::AnsweredChart() const { return answered_->chart(); }
QChart* HistoryStatisticsView::ExtensionsChart() const { return extensions_->chart(); }

void HistoryStatisticsView::ShowPending(const QString& text) {
  // Escaped because the label renders rich text.
  summary_->setText(text.toHtmlEscaped());
}

void HistoryStatisticsView::Show(const JournalStatistics& statistics) {
  shown_ = statistics;
  const JournalCallSplit& total = statistics.total;
  summary_->setText(
      QStringLiteral("<b>%1</b> calls: <b>%2</b> answered, <b>%3</b> missed, %4 not answered "
                     "&nbsp;·&nbsp; %5 incoming, %6 outgoing &nbsp;·&nbsp; wait of incoming "
                     "calls: <b>%7</b> on average, <b>%8</b> at the longest")
          .arg(
              Count(total.calls), Count(total.answered), Count(total.missed), Count(Others(total)),
              Count(statistics.incoming), Count(statistics.outgoing),
              QString::fromStdString(LengthText(static_cast<uint32_t>(statistics.averageWaitMs))),
              QString::fromStdString(LengthText(static_cast<uint32_t>(statistics.longestWaitMs)))));

  // Calls per hour of the day.
  {
    QChart* chart = NewChart(QStringLiteral("Calls per hour of the day"));
    SplitSets sets = NewSets();
    QStringList hours;
    int64_t highest = 0;
    // One bar per entry of perHour, labelled by its index.
    for (size_t hour = 0; hour < statistics.perHour.size(); ++hour) {
      Add(sets, statistics.perHour[hour]);
      hours << QString::number(hour);
      highest = std::max(highest, statistics.perHour[hour].calls);
    }
    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.8);
    AddSplitBars(chart, series, sets, hours, highest, false);
    Replace(perHour_, chart);
  }

  // Calls per day: bars for a few weeks, a line for longer.
  {
    QChart* chart = NewChart(QStringLiteral("Calls per day"));
    int64_t highest = 0;
    for (const JournalDayCount& day : statistics.perDay)
      highest = std::max(highest, day.split.calls);
    // Up to kMostDayBars days stay readable as bars; more become a line chart.
    if (static_cast<int>(statistics.perDay.size()) <= kMostDayBars) {
      SplitSets sets = NewSets();
      QStringList days;
      for (const JournalDayCount& day : statistics.perDay) {
        Add(sets, day.split);
        const QDate date = QDate::fromString(QString::fromStdString(day.day), Qt::ISODate);
        days << (statistics.perDay.size() > 14 ? date.toString(QStringLiteral("d.M"))
                                               : QLocale().toString(date, QStringLiteral("d MMM")));
      }
      AddSplitBars(chart, new QStackedBarSeries, sets, days, highest, false);
      // The first horizontal axis is the category axis that AddSplitBars just added.
      if (days.size() > 14) chart->axes(Qt::Horizontal).first()->setLabelsAngle(-90);
    } else {
      auto* calls = new QLineSeries;
      calls->setName(QStringLiteral("Calls"));
      auto* missed = new QLineSeries;
      missed->setName(QStringLiteral("Missed"));
      calls->setPen(QPen(kCalls, 2));
      missed->setPen(QPen(kMissed, 2));
      for (const JournalDayCount& day : statistics.perDay) {
        const QDate date = QDate::fromString(QString::fromStdString(day.day), Qt::ISODate);
        // The x value is the start of that local day in milliseconds since the epoch, as the
        // date-time axis expects.
        const qreal x = static_cast<qreal>(date.startOfDay().toMSecsSinceEpoch());
        calls->append(x, static_cast<qreal>(day.split.calls));
        missed->append(x, static_cast<qreal>(day.split.missed));
      }
      chart->addSeries(calls);
      chart->addSeries(missed);
      auto* axisX = Labelled(new QDateTimeAxis);
      axisX->setFormat(QStringLiteral("d MMM yy"));
      // Six ticks, however many days, so the labels do not crowd.
      axisX->setTickCount(6);
      chart->addAxis(axisX, Qt::AlignBottom);
      QValueAxis* axisY = CountAxis(highest);
      chart->addAxis(axisY, Qt::AlignLeft);
      for (QLineSeries* series : {calls, missed}) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
      }
    }
    Replace(perDay_, chart);
  }

  // Answered against missed.
  {
    QChart* chart = NewChart(QStringLiteral("Answered and missed"));
    auto* series = new QPieSeries;
    series->setPieSize(0.75);
    struct Part {
      QString name;
      int64_t calls;
      QColor color;
    };
    // The three slices come from the totals, so the pie shows their shares.
    for (const Part& part : {Part{QStringLiteral("Answered"), total.answered, kAnswered},
                             Part{QStringLiteral("Missed"), total.missed, kMissed},
                             Part{QStringLiteral("Not answered"), Others(total), kOther}}) {
      QPieSlice* slice = series->append(QStringLiteral("%1 %2").arg(part.name, Count(part.calls)),
                                        static_cast<qreal>(part.calls));
      slice->setColor(part.color);
      slice->setBorderColor(Qt::white);
    }
    chart->addSeries(series);
    // The pie's legend sits to the right, unlike the other charts.
    chart->legend()->setAlignment(Qt::AlignRight);
    Replace(answered_, chart);
  }

  // The busiest extensions, the busiest on top.
  {
    QChart* chart = NewChart(QStringLiteral("Busiest extensions"));
    SplitSets sets = NewSets();
    QStringList names;
    int64_t highest = 0;
    // A horizontal bar chart lists its first category at the bottom, so reading the list backwards
    // puts its first, busiest extension on top.
    for (auto it = statistics.busiestExtensions.rbegin(); it != statistics.busiestExtensions.rend();
         ++it) {
      Add(sets, it->split);
      // Calls without an extension get a visible label instead of an empty one.
      names << (it->extension.empty() ? QStringLiteral("(none)")
                                      : QString::fromStdString(it->extension));
      highest = std::max(highest, it->split.calls);
    }
    AddSplitBars(chart, new QHorizontalStackedBarSeries, sets, names, highest, true);
    Replace(extensions_, chart);
  }
}

}  // namespace linnet

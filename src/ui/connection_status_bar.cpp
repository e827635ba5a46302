/*
 * Puts three permanent labels into the main window's status bar: a phase icon, the connection text
 * with a tooltip, and the missed-call count. It also greys the active-call list while the
 * connection is stale. The status unit's onChange callback drives Update, and the missed list
 * model's insert, remove and reset signals drive UpdateMissed. Both emit Changed after refreshing
 * their labels. LinkChanged resets the status unit, whose next change then refreshes the bar
 * through the same callback.
 */
#include "ui/connection_status_bar.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QTreeView>
#include <cmath>

#include "calls/call_time_text.h"
#include "ui/row_list_model.h"

namespace linnet {

namespace {
constexpr int kIconSize = 16;
}

ConnectionStatusBar::ConnectionStatusBar(Session& session, LinkHost& clock, QStatusBar& bar,
                                         QTreeView& activeList, RowListModel& missedList,
                                         QObject* parent)
    : QObject(parent),
      status_(session),
      clock_(clock),
      activeList_(activeList),
      missedList_(missedList),
      listPalette_(activeList.palette()) {
  // The labels are children of the bar, which deletes them.
  icon_ = new QLabel(&bar);
  icon_->setObjectName("ConnectionIcon");
  icon_->setFixedSize(kIconSize, kIconSize);
  text_ = new QLabel(&bar);
  text_->setObjectName("ConnectionText");
  missed_ = new QLabel(&bar);
  missed_->setObjectName("MissedCallsCount");
  bar.addPermanentWidget(icon_);
  bar.addPermanentWidget(text_);
  bar.addPermanentWidget(missed_);
  // onChange holds one callback, so this assignment replaces any earlier one.
  status_.onChange = [this] { Update(); };
  connect(&missedList_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateMissed(); });
  connect(&missedList_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateMissed(); });
  connect(&missedList_, &QAbstractItemModel::modelReset, this, [this] { UpdateMissed(); });
  // Fills the labels once, before any change arrives.
  Update();
  UpdateMissed();
}

void ConnectionStatusBar::LinkChanged() { status_.Reset(); }

// The status unit's words, phrased for translation.
QString ConnectionStatusBar::Text() const {
  const ConnectionWords words = status_.Words();
  const QString address = QString::fromStdString(words.address);
  switch (words.what) {
    case ConnectionWording::LoggedOut:
      return tr("Logged out");
    case ConnectionWording::Connecting:
      return tr("Connecting to %1…").arg(address);
    case ConnectionWording::Renewing:
      return tr("Renewing the login at %1…").arg(address);
    case ConnectionWording::Reconnecting:
      return tr("Re-connecting (no word from the system for %1 s)").arg(words.seconds);
    case ConnectionWording::NoAnswer:
      return tr("No answer from %1").arg(address);
    case ConnectionWording::NoAnswerNextTry:
      // The chained arg() calls fill %1 with the address, then %2 with the seconds.
      return tr("No answer from %1 — next try in %2 s").arg(address).arg(words.seconds);
    case ConnectionWording::WaitingForCallList:
      return tr("Waiting for the call list…");
    case ConnectionWording::LoggedIn:
      return tr("Logged in to %1").arg(QString::fromStdString(words.system));
  }
  return {};
}

QString ConnectionStatusBar::ToolTip() {
  const std::optional<double> last = status_.LastWordTime();
  QString word;
  if (!last) {
    word = tr("No word from the system yet");
  } else {
    const double now = clock_.DateTime();
    // DateTime counts days, so equal whole parts mean the same day and only the clock time is
    // shown; a last word from an earlier day shows both date and time.
    const std::string when =
        std::floor(*last) != std::floor(now) ? DateTimeText(*last) : ClockText(*last);
    word = tr("Last word from the system at %1").arg(QString::fromStdString(when));
  }
  return Text() + "\n" + word;
}

int ConnectionStatusBar::MissedCalls() const { return missedList_.RowCount(); }

QString ConnectionStatusBar::PhaseIconPath(ConnectionPhase phase, bool stale) {
  // Stale while logged in shows the trouble icon; LoggedOut and any unlisted value fall through to
  // the offline icon.
  switch (phase) {
    case ConnectionPhase::LoggedIn:
      return stale ? QStringLiteral(":/icons/link-trouble.svg")
                   : QStringLiteral(":/icons/link-connected.svg");
    case ConnectionPhase::Connecting:
    case ConnectionPhase::WaitingForCallList:
      return QStringLiteral(":/icons/link-connecting.svg");
    case ConnectionPhase::Reconnecting:
    case ConnectionPhase::NoAnswer:
      return QStringLiteral(":/icons/link-trouble.svg");
    case ConnectionPhase::LoggedOut:
      break;
  }
  return QStringLiteral(":/icons/link-offline.svg");
}

QIcon ConnectionStatusBar::PhaseIcon(ConnectionPhase phase, bool stale) {
  return QIcon(PhaseIconPath(phase, stale));
}

void ConnectionStatusBar::Update() {
  const bool stale = status_.Stale();
  const QString path = PhaseIconPath(status_.Phase(), stale);
  // The pixmap is reloaded only when the path changes.
  if (path != iconPath_) {
    iconPath_ = path;
    icon_->setPixmap(QIcon(path).pixmap(kIconSize, kIconSize));
  }
  text_->setText(Text());
  // The icon and the text share one tooltip.
  const QString tip = ToolTip();
  text_->setToolTip(tip);
  icon_->setToolTip(tip);
  // The active calls are only known while logged in and hearing the system.
  GreyList(stale);
  emit Changed();
}

void ConnectionStatusBar::UpdateMissed() {
  missed_->setText(tr("Missed calls: %1").arg(MissedCalls()));
  emit Changed();
}

void ConnectionStatusBar::GreyList(bool greyed) {
  // Returns early so that an unchanged state does not reset the palette on every update.
  if (greyed == greyed_) return;
  greyed_ = greyed;
  // Only the look: the rows stay selectable, the commands work as before.
  if (!greyed) {
    activeList_.setPalette(listPalette_);
    return;
  }
  QPalette palette = listPalette_;
  // The disabled-text colour of the saved palette is applied to the active and inactive groups.
  const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
  palette.setColor(QPalette::Active, QPalette::Text, grey);
  palette.setColor(QPalette::Inactive, QPalette::Text, grey);
  activeList_.setPalette(palette);
}

}  // namespace linnet

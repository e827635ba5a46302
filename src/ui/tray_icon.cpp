/*
 * Keeps a tray icon in step with the main window. The constructor builds a menu whose items mirror
 * the window's actions, and routes connection changes and the active list's row changes to Update.
 * Update redraws the picture through Compose only when phase, staleness or missed count differ
 * from the last drawn, and Activated toggles the window on a plain click.
 */
#include "ui/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "resources/image_lists.h"
#include "ui/connection_status_bar.h"
#include "ui/main_form.h"
#include "ui_main_form.h"

namespace linnet {

namespace {

constexpr int kPictureSize = 64;
constexpr int kStateSize = 30;
constexpr int kBadgeSize = 32;

// An action that stands for one of the window's: same text, same effect,
// enabled as that one is.
QAction* Mirror(QMenu* menu, QAction* action, const QString& text) {
  QAction* item = menu->addAction(action->icon(), text);
  item->setEnabled(action->isEnabled());
  // Follows later enabling and disabling of the window's action; the connection belongs to item,
  // so it ends when the menu deletes item.
  QObject::connect(action, &QAction::changed, item,
                   [item, action] { item->setEnabled(action->isEnabled()); });
  // Triggering the mirror triggers the window's action, so both run the same handlers.
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  return item;
}

}  // namespace

TrayIcon::TrayIcon(TMainForm& window, std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), window_(window), trayAvailable_(std::move(trayAvailable)) {
  // The default count; callers may assign their own function, and a null one counts as zero in
  // ToolTip and Update.
  unhandledMissedCalls = [this] { return window_.MissedList().RowCount(); };
  menu_ = new QMenu();
  menu_->setObjectName("TrayMenu");
  Ui::TMainForm& form = window_.Form();
  showAction_ = menu_->addAction(tr("Show Linnet"));
  showAction_->setObjectName("TrayShow");
  QFont bold = showAction_->font();
  bold.setBold(true);
  showAction_->setFont(bold);
  connect(showAction_, &QAction::triggered, this, [this] { window_.ShowFromTray(); });
  historyAction_ = Mirror(menu_, window_.HistoryAction(), tr("Call History…"));
  historyAction_->setObjectName("TrayHistory");
  menu_->addSeparator();
  Mirror(menu_, form.CallsClearMissedAction, tr("Clear Missed Calls"))
      ->setObjectName("TrayClearMissed");
  Mirror(menu_, form.ConPreferencesAction, tr("Preferences…"))->setObjectName("TrayPreferences");
  menu_->addSeparator();
  Mirror(menu_, form.ConExitAction, tr("Exit"))->setObjectName("TrayExit");
  icon_.setContextMenu(menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activated);
  connect(&window_.ConnectionBar(), &ConnectionStatusBar::Changed, this, &TrayIcon::Update);
  RowListModel& active = window_.ActiveList();
  connect(&active, &QAbstractItemModel::rowsInserted, this, &TrayIcon::Update);
  connect(&active, &QAbstractItemModel::rowsRemoved, this, &TrayIcon::Update);
  connect(&active, &QAbstractItemModel::modelReset, this, &TrayIcon::Update);
  // missed_ starts at -1, so this first call always composes and sets a picture.
  Update();
}

TrayIcon::~TrayIcon() {
  icon_.hide();
  delete menu_;
}

void TrayIcon::SetWanted(bool wanted) {
  wanted_ = wanted;
  // Also without a tray now: Qt adds the icon when one appears later (a
  // panel that starts after Linnet at login).
  icon_.setVisible(wanted);
}

bool TrayIcon::IsShown() const { return wanted_ && Available(); }

QString TrayIcon::ToolTip() const {
  ConnectionStatusBar& bar = window_.ConnectionBar();
  return tr("Linnet") + "\n" + bar.Text() + "\n" +
         tr("Active calls: %1").arg(window_.ActiveList().RowCount()) + "\n" +
         tr("Missed calls: %1").arg(unhandledMissedCalls ? unhandledMissedCalls() : 0);
}

QIcon TrayIcon::Compose(ConnectionPhase phase, bool stale, int missed) {
  QPixmap picture(kPictureSize, kPictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  ProgramIcon().paint(&painter, 0, 0, kPictureSize, kPictureSize);
  // The state picture fills the lower-left 30 by 30 pixels; the badge takes the upper-right 32 by
  // 32 (x 32 to 63, y 0 to 31).
  ConnectionStatusBar::PhaseIcon(phase, stale)
      .paint(&painter, 0, kPictureSize - kStateSize, kStateSize, kStateSize);
  if (missed > 0) {
    const QRect badge(kPictureSize - kBadgeSize, 0, kBadgeSize, kBadgeSize);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0xcf, 0x3b, 0x2f));
    // Shrinking by one pixel on each side keeps the 2-pixel white pen inside the badge.
    painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
    QFont font = painter.font();
    font.setBold(true);
    // Two-digit counts get the smaller font, and counts above 99 read 99+, so 150 shows as 99+ at
    // 16 pixels.
    font.setPixelSize(missed > 9 ? 16 : 20);
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter,
                     missed > 99 ? QStringLiteral("99+") : QString::number(missed));
  }
  painter.end();
  return QIcon(picture);
}

void TrayIcon::Update() {
  ConnectionStatus& status = window_.ConnectionBar().Status();
  const int missed = unhandledMissedCalls ? unhandledMissedCalls() : 0;
  if (status.Phase() != phase_ || status.Stale() != stale_ || missed != missed_) {
    phase_ = status.Phase();
    stale_ = status.Stale();
    missed_ = missed;
    icon_.setIcon(Compose(phase_, stale_, missed_));
  }
  // Set on every call, since the bar's text or the active count may change while the picture stays
  // the same.
  icon_.setToolTip(ToolTip());
}

void TrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger) return;
  // A hidden or minimized window is shown; a visible, unminimized one goes to the tray.
  if (window_.isVisible() && !window_.isMinimized()) {
    window_.HideToTray();
  } else {
    window_.ShowFromTray();
  }
}

}  // namespace linnet

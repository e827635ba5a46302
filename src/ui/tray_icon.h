#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>

#include "shell/connection_status.h"

class QAction;
class QMenu;

// Linnet in the desktop's tray: the program icon with the connection's state
// and a badge of the missed calls not yet dealt with, a tooltip with the
// state and the numbers of active and missed calls, a left click that shows
// or hides the window, and a menu: Show Linnet, Call History..., Clear Missed
// Calls, Preferences..., Exit. Qt picks the
// protocol: a StatusNotifierItem where the desktop has a watcher, else the
// XEmbed tray.
namespace linnet {

class TMainForm;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // The window must outlive the icon.
  TrayIcon(TMainForm& window, std::function<bool()> trayAvailable, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shown or not, as the preferences say and the desktop allows.
  void SetWanted(bool wanted);
  // Whether the desktop shows it now (so the window may go to it).
  bool IsShown() const;
  bool Available() const { return trayAvailable_ && trayAvailable_(); }

  // Missed calls not yet dealt with; by default every row of the missed
  // list (a journal's handled marks may say fewer).
  std::function<int()> unhandledMissedCalls;

  QString ToolTip() const;
  QMenu* Menu() const { return menu_; }
  QAction* ShowAction() const { return showAction_; }
  QAction* HistoryAction() const { return historyAction_; }
  QSystemTrayIcon& Icon() { return icon_; }
  // The picture of a state and count (for tests and the README's screenshot).
  static QIcon Compose(ConnectionPhase phase, bool stale, int missed);

  // A click on the icon, as the tray reports it.
  void Activated(QSystemTrayIcon::ActivationReason reason);
  // Brings everything up to date now (the window calls it on its changes).
  void Update();

 private:
  TMainForm& window_;
  std::function<bool()> trayAvailable_;
  QSystemTrayIcon icon_;
  QMenu* menu_ = nullptr;
  QAction* showAction_ = nullptr;
  QAction* historyAction_ = nullptr;
  bool wanted_ = false;
  ConnectionPhase phase_ = ConnectionPhase::LoggedOut;
  bool stale_ = true;
  int missed_ = -1;
};

}  // namespace linnet

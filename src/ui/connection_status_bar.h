#pragma once

#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QString>

#include "link/link_host.h"
#include "session/session.h"
#include "shell/connection_status.h"

class QLabel;
class QStatusBar;
class QTreeView;

// The window's permanent status-bar section about the connection: a state
// icon and what the link is doing (the last word from the system in its
// tooltip), and the number of missed calls. It greys the active-calls list
// while its rows may be out of date. The missed calls stay as they are: they
// are a record of what was, not of what is.
namespace linnet {

class RowListModel;

class ConnectionStatusBar : public QObject {
  Q_OBJECT

 public:
  // `clock` gives the local date-time (the window's LinkHost); every
  // reference must outlive this object.
  ConnectionStatusBar(Session& session, LinkHost& clock, QStatusBar& bar, QTreeView& activeList,
                      RowListModel& missedList, QObject* parent = nullptr);

  // After the host opened or closed the link.
  void LinkChanged();

  ConnectionStatus& Status() { return status_; }
  // What the status text says, and its tooltip (the text and the last word).
  QString Text() const;
  QString ToolTip();
  int MissedCalls() const;
  bool ListGreyed() const { return greyed_; }
  // The icon of a phase: connected, trying, in trouble, or offline.
  static QIcon PhaseIcon(ConnectionPhase phase, bool stale);
  static QString PhaseIconPath(ConnectionPhase phase, bool stale);

  QLabel* IconLabel() const { return icon_; }
  QLabel* TextLabel() const { return text_; }
  QLabel* MissedLabel() const { return missed_; }

 signals:
  // The connection's text, icon or staleness, or the missed count changed.
  void Changed();

 private:
  void Update();
  void UpdateMissed();
  void GreyList(bool greyed);

  ConnectionStatus status_;
  LinkHost& clock_;
  QTreeView& activeList_;
  RowListModel& missedList_;
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* missed_ = nullptr;
  QPalette listPalette_;
  QString iconPath_;
  bool greyed_ = false;
};

}  // namespace linnet

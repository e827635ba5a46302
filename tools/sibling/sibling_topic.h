#pragma once

#include <QObject>
#include <QString>

class QFile;

// One conversation topic of the stand-in sibling application ("Recall" or "Dial"), exported on
// the session bus at /dde/<topic>. It prints each command it receives as "<topic> <text>".
// Owned by the program's main function.
namespace linnet {

class SiblingTopic : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dde.Topic")

 public:
  // log may be nullptr; otherwise every line is appended to it as well.
  SiblingTopic(const QString& topic, QFile* log, QObject* parent = nullptr);

  // The line printed for a command: control characters and backslashes escaped, so one
  // command is always one line.
  static QString LineFor(const QString& topic, const QString& text);

  // Acknowledges the call when the caller waits for it; most callers do not.
 public Q_SLOTS:
  void Execute(const QString& text);

 private:
  QString topic_;
  QFile* log_;
};

}  // namespace linnet

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A sibling application's topic object for tests: remembers every command text it receives.
namespace linnet::test {

class RecordingTopic : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dde.Topic")

 public:
  QStringList received;

 public Q_SLOTS:
  void Execute(const QString& text) { received.append(text); }
};

}  // namespace linnet::test

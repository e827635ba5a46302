#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// A sibling telephony application for tests: owns the bus name "dde.<service>"
// on its own connection and records every command text it receives on the
// topics Recall and Dial, as "<topic>:<text>".
namespace linnet::guitest {

class RecordingTopic : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dde.Topic")

 public:
  RecordingTopic(QString topic, QStringList& received)
      : topic_(std::move(topic)), received_(received) {}

 public Q_SLOTS:
  void Execute(const QString& text) { received_.append(topic_ + ":" + text); }

 private:
  QString topic_;
  QStringList& received_;
};

class RecordingSibling {
 public:
  RecordingSibling(QDBusConnection connection, const QString& service)
      : connection_(std::move(connection)),
        recall_(QStringLiteral("Recall"), received),
        dial_(QStringLiteral("Dial"), received) {
    connection_.registerObject(QStringLiteral("/dde/Recall"), &recall_,
                               QDBusConnection::ExportAllSlots);
    connection_.registerObject(QStringLiteral("/dde/Dial"), &dial_,
                               QDBusConnection::ExportAllSlots);
    registered = connection_.registerService(QStringLiteral("dde.") + service);
  }

  QStringList received;
  bool registered = false;

 private:
  QDBusConnection connection_;
  RecordingTopic recall_;
  RecordingTopic dial_;
};

}  // namespace linnet::guitest

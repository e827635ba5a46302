#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "support/private_bus.h"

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

// A sibling on a connection of its own to `bus`, its name taken.
inline std::unique_ptr<RecordingSibling> StartSibling(testsupport::PrivateBus& bus,
                                                      const QString& service) {
  auto sibling = std::make_unique<RecordingSibling>(bus.Connect(service), service);
  EXPECT_TRUE(sibling->registered) << service.toStdString();
  return sibling;
}

}  // namespace linnet::guitest

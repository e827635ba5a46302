// linnet-sibling: a stand-in for the sibling telephony applications that Linnet asks to steal
// a call or to dial a number. It owns the bus name dde.<service> on the session bus and prints
// every command it receives.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <cstdio>
#include <memory>

#include "platform/dde_client/dde_client_conv.h"
#include "platform/dde_client/dde_service_names.h"
#include "sibling_topic.h"

namespace {

// Also used for the startup status line, so the program's own messages go to standard error and
// standard output is kept for command lines.
void Fail(const QString& text) {
  std::fprintf(stderr, "linnet-sibling: %s\n", qPrintable(text));
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("linnet-sibling"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Stands in for a sibling telephony application of Linnet. It owns the bus name\n"
      "dde.<service> on the D-Bus session bus, exports the topics Recall (steal a call) and\n"
      "Dial (call a number) as /dde/Recall and /dde/Dial with the method dde.Topic.Execute(s),\n"
      "and prints every command it receives as one line \"<topic> <text>\" on standard output.\n"
      "Control characters and backslashes in a text are printed as \\xNN and \\\\.\n"
      "Linnet tries the services SwitchboardDesk, TandryDialDesk, MarrowgatePhoneStatus and\n"
      "Dialpoint in this order and uses the first one that is running."));
  parser.addHelpOption();
  const QCommandLineOption serviceOption(
      QStringLiteral("service"),
      QStringLiteral("The service name to own (default SwitchboardDesk)."), QStringLiteral("NAME"),
      QString::fromLatin1(linnet::DdeServiceNames[0]));
  const QCommandLineOption logOption(QStringLiteral("log"),
                                     QStringLiteral("Also append each line to FILE."),
                                     QStringLiteral("FILE"));
  parser.addOption(serviceOption);
  parser.addOption(logOption);
  parser.process(app);

  const QString service = parser.value(serviceOption);
  // Builds the dde.<service> name; a name that D-Bus would reject stops the program before
  // anything is exported.
  const QString busName = linnet::DdeClientConv::BusNameFor(service.toStdString());
  if (!linnet::DdeClientConv::IsValidBusName(busName)) {
    Fail(QStringLiteral("the service name \"%1\" cannot be carried on D-Bus").arg(service));
    // Exit code 2 marks a bad argument (the service name or the log file), and 1 marks a failure
    // on the bus.
    return 2;
  }

  std::unique_ptr<QFile> log;
  if (parser.isSet(logOption)) {
    log = std::make_unique<QFile>(parser.value(logOption));
    // Appending keeps the lines of earlier runs; the file stays open for the program's whole life
    // and both topics share it.
    if (!log->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
      Fail(QStringLiteral("cannot open the log %1: %2").arg(log->fileName(), log->errorString()));
      return 2;
    }
  }

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Fail(QStringLiteral("no D-Bus session bus: %1").arg(bus.lastError().message()));
    return 1;
  }

  const QString topics[] = {QString::fromLatin1(linnet::kDdeTopicRecall),
                            QString::fromLatin1(linnet::kDdeTopicDial)};
  // The vector keeps the exported objects alive while the event loop runs, because registerObject
  // does not take ownership.
  std::vector<std::unique_ptr<linnet::SiblingTopic>> objects;
  for (const QString& topic : topics) {
    auto object = std::make_unique<linnet::SiblingTopic>(topic, log.get());
    // ExportAllSlots exposes Execute as dde.Topic.Execute at /dde/Recall and /dde/Dial.
    if (!bus.registerObject(QStringLiteral("/dde/") + topic, object.get(),
                            QDBusConnection::ExportAllSlots)) {
      Fail(QStringLiteral("cannot export the topic %1").arg(topic));
      return 1;
    }
    objects.push_back(std::move(object));
  }

  // Export the objects first, so a client that sees the name can use it at once.
  const auto reply =
      bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  // DontQueueService makes the request fail at once when another process owns the name; a valid
  // reply other than ServiceRegistered is reported as the name being taken.
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    Fail(QStringLiteral("cannot own %1: %2")
             .arg(busName,
                  reply.isValid() ? QStringLiteral("the name is taken") : reply.error().message()));
    return 1;
  }
  Fail(QStringLiteral("serving %1 (topics Recall, Dial)").arg(busName));

  // Runs until the process is stopped; each incoming Execute call prints its line from the event
  // loop.
  return app.exec();
}

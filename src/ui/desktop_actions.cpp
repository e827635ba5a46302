/*
 * Lets a second start of the program pass a request to open the history or the preferences to the
 * instance already running, over the given D-Bus connection. The running program's
 * WindowBusService claims a fixed bus name and exports its slots. A new start reads its arguments
 * with ParseStartCommand and asks with AskRunningProgram. OpenAtStart opens the requested window,
 * and the service's slots call it too.
 */
#include "ui/desktop_actions.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include "ui/main_form.h"

namespace linnet {

namespace {

constexpr int kAskTimeoutMs = 3000;

}  // namespace

StartCommand ParseStartCommand(const std::vector<std::string>& typed) {
  StartCommand command;
  command.arguments = typed;
  if (typed.empty()) return command;
  if (typed.front() == "--history") {
    command.open = StartWindow::History;
  } else if (typed.front() == "--preferences") {
    command.open = StartWindow::Preferences;
  } else {
    // Only the first argument is checked as an option: {"--history", "a"} gives History with
    // {"a"}, while {"a", "--history"} keeps both arguments and opens nothing.
    return command;
  }
  command.arguments.erase(command.arguments.begin());
  return command;
}

WindowBusService::WindowBusService(TMainForm& form, QDBusConnection bus)
    : form_(form), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  if (!bus_.registerObject(QString::fromLatin1(kWindowBusPath), this,
                           QDBusConnection::ExportAllSlots)) {
    return;
  }
  // The name is taken only if it is free, with no queueing behind another holder and no handing it
  // over later, so this fails while another instance holds it.
  registered_ = bus_.interface() &&
                bus_.interface()->registerService(QString::fromLatin1(kWindowBusName),
                                                  QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement) ==
                    QDBusConnectionInterface::ServiceRegistered;
  // Without the name, the object comes off the bus again and the destructor does nothing.
  if (!registered_) bus_.unregisterObject(QString::fromLatin1(kWindowBusPath));
}

WindowBusService::~WindowBusService() {
  if (!registered_) return;
  bus_.unregisterObject(QString::fromLatin1(kWindowBusPath));
  bus_.unregisterService(QString::fromLatin1(kWindowBusName));
}

void WindowBusService::ShowHistory() { OpenAtStart(form_, StartWindow::History); }

void WindowBusService::ShowPreferences() { OpenAtStart(form_, StartWindow::Preferences); }

bool AskRunningProgram(const QDBusConnection& bus, StartWindow window) {
  if (window == StartWindow::None || !bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWindowBusName), QString::fromLatin1(kWindowBusPath),
      QString::fromLatin1(kWindowBusInterface),
      window == StartWindow::History ? QStringLiteral("ShowHistory")
                                     : QStringLiteral("ShowPreferences"));
  // Not started for us: only a program already running may answer.
  call.setAutoStartService(false);
  // True only if a reply arrives within three seconds; an error reply, a timeout or no holder of
  // the name all give false. BlockWithGui keeps processing GUI events during the wait.
  return bus.call(call, QDBus::BlockWithGui, kAskTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void OpenAtStart(TMainForm& form, StartWindow window) {
  // A dialog open already (the Preferences, Open...) comes to the front instead.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
    return;
  }
  switch (window) {
    case StartWindow::History:
      // Runs from the event loop after this call has returned. Because the timer is tied to
      // `form`, the call is dropped if the form is destroyed before then.
      QTimer::singleShot(0, &form, [&form] { form.CallsHistoryActionExecute(); });
      break;
    case StartWindow::Preferences:
      QTimer::singleShot(0, &form, [&form] { form.ConPreferencesActionExecute(); });
      break;
    case StartWindow::None:
      break;
  }
}

}  // namespace linnet

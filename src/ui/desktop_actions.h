#pragma once

#include <QDBusConnection>
#include <QObject>
#include <string>
#include <vector>

// The desktop file's actions, "Call History" and "Preferences": `linnet
// --history` and `linnet --preferences` open that window of the Linnet
// already running (asked over the session bus), or start Linnet with it.
namespace linnet {

class TMainForm;

enum class StartWindow { None, History, Preferences };

struct StartCommand {
  StartWindow open = StartWindow::None;
  std::vector<std::string> arguments;  // the rest as typed: [address [password]]
};

// "--history" or "--preferences" as the first argument (like --help, nowhere
// else); the rest of the command line as it was typed.
StartCommand ParseStartCommand(const std::vector<std::string>& typed);

// Where the running program answers.
inline constexpr const char* kWindowBusName = "org.example.linnet";
inline constexpr const char* kWindowBusPath = "/org/example/linnet";
inline constexpr const char* kWindowBusInterface = "org.example.linnet.Window";

// The running program's side: takes the bus name (the first Linnet of the
// session does; later ones go without) and opens the window asked for.
class WindowBusService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.example.linnet.Window")

 public:
  WindowBusService(TMainForm& form, QDBusConnection bus);
  ~WindowBusService() override;

  bool Registered() const { return registered_; }

 public Q_SLOTS:
  // Each answers at once and opens its window from the event loop (a dialog
  // runs its own loop, which the caller must not wait for).
  void ShowHistory();
  void ShowPreferences();

 private:
  TMainForm& form_;
  QDBusConnection bus_;
  bool registered_ = false;
};

// Asks a Linnet running on `bus` to open `window`; false when none answers.
bool AskRunningProgram(const QDBusConnection& bus, StartWindow window);

// Opens `window` in `form` once the event loop runs.
void OpenAtStart(TMainForm& form, StartWindow window);

}  // namespace linnet

// The program entry: the application object, its icon and title, the three
// windows in their order, and the event loop.
#include <QString>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/qt_windows_1252.h"
#include "base/string_table.h"
#include "platform/locale_names/locale_names.h"
#include "platform/registry/registry.h"
#include "resources/image_lists.h"
#include "shell/distribution.h"
#include "ui/about_box.h"
#include "ui/application_title.h"
#include "ui/desktop_actions.h"
#include "ui/linnet_application.h"
#include "ui/linnet_style.h"
#include "ui/main_form.h"
#include "ui/old_sel_pbx_dlg.h"
#include "ui/translations.h"

namespace {

constexpr int kProgramPictureSize = 64;

constexpr const char* kUsage =
    R"(Usage: linnet [address [password]]
       linnet --history | --preferences [address [password]]
       linnet --help | --version

Shows the live calls and the missed calls of an office telephone system, and
steals a ringing call or calls a missed caller back through a sibling
telephony application on the desktop.

  address        the system's IPv4 address (a.b.c.d), for this run only
  password       the system's password, for this run only
  --history      open the call history too; alone, the running Linnet's
  --preferences  open the Preferences dialog too; alone, the running Linnet's

Both are taken exactly as typed, also when they look like options (only
--help and --version, given first, are read as options), and apply once
settings exist, that is after the first run; until then choose the system
with File > Open.... --history and --preferences are read only as the first
argument, like --help. A run started with them saves no settings on exit;
preferences chosen in File > Preferences... are saved all the same. Qt's own
options are not read: use its environment variables (QT_QPA_PLATFORM,
QT_SCALE_FACTOR, ...).

Keys: Ctrl+O Open..., F5 Refresh, Ctrl+H Call History..., F1 Help Contents,
Ctrl+Q or Alt+F4 Exit.

Settings and preferences: $LINNET_REGISTRY_DIR, else $XDG_CONFIG_HOME/linnet,
else ~/.config/linnet. Start at login: linnet.desktop in
$XDG_CONFIG_HOME/autostart (default ~/.config/autostart). Call journal:
$LINNET_JOURNAL, else $XDG_DATA_HOME/linnet/journal.sqlite3 (default
~/.local/share/linnet/journal.sqlite3).
)";

// "--help" and "--version" as the first argument print and end the program
// before anything else starts: no window, no settings read or written. As an
// address either would have read as 0.0.0.0, so no real command line is lost.
bool PrintedInformation(const std::vector<std::string>& typed) {
  if (typed.empty()) return false;
  if (typed.front() == "--help") {
    std::fputs(kUsage, stdout);
  } else if (typed.front() == "--version") {
    std::printf("linnet %s\n", linnet::versionText().c_str());
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

// The command line as the 8-bit texts the settings keep.
std::vector<std::string> CommandLine(const std::vector<std::string>& typed) {
  std::vector<std::string> arguments;
  for (const std::string& argument : typed) {
    arguments.push_back(
        linnet::EncodeWindows1252(QString::fromLocal8Bit(argument.data(), argument.size())));
  }
  return arguments;
}

// Without an application object there is no window to show it in.
void ShowStartFailure(linnet::LinnetApplication* application, const std::exception* error) {
  if (application) {
    linnet::LinnetApplication::ShowException(error);
  } else {
    std::fprintf(stderr, "linnet: %s\n", error ? error->what() : "unknown exception");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace linnet;
  // The command line is "[address [password]]" exactly as typed, so it is
  // taken before the application object exists, and Qt is given the program
  // name alone: a password such as "-reverse" must not be read as Qt's option
  // (and removed). Qt keeps its argument count for as long as it runs.
  const std::vector<std::string> typed(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (PrintedInformation(typed)) return 0;
  const StartCommand start = ParseStartCommand(typed);
  static char fallbackName[] = "linnet";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  std::unique_ptr<LinnetApplication> application;
  try {
    application = std::make_unique<LinnetApplication>(qtArgc, qtArgv);
    LinnetApplication& app = *application;
    // The list sort compares with the user's locale.
    std::setlocale(LC_ALL, "");
    // German for a German locale, before the first window takes its texts.
    const WindowLanguage language(UserLocaleName());
    app.setStyle(new LinnetStyle);
    app.setWindowIcon(ProgramIcon());
    QApplication::setFont(LinnetApplication::FormFont());
    // The application has no help file of its own; the main window chooses one.
    app.setApplicationName(QStringLiteral("linnet"));
    SetApplicationTitle(QStringLiteral("Linnet"));
    // The desktop's "Call History" and "Preferences" reach the Linnet already
    // running; with a system to monitor they start one of their own.
    if (start.arguments.empty() && AskRunningProgram(QDBusConnection::sessionBus(), start.open)) {
      return 0;
    }

    MainFormServices services;
    services.arguments = CommandLine(start.arguments);
    services.recordJournal = true;
    TMainForm mainForm(std::move(services));
    // The about box's brand and the window's first load share one reading of each
    // settings file; afterwards every reading sees other programs' saves again.
    std::optional<Registry::ReadScope> startup;
    startup.emplace(mainForm.GetRegistry());
    const QString title = ApplicationTitle();
    TOldSelPbxDlg selectionDialog(mainForm.GetSession(), title, &mainForm);
    TAboutBox aboutBox(title, copyrightNotice(mainForm.GetRegistry()),
                       ProgramIcon().pixmap(kProgramPictureSize, kProgramPictureSize), &mainForm);
    mainForm.SetSelectionDialog(&selectionDialog);
    mainForm.SetAboutBox(&aboutBox);

    mainForm.show();
    startup.reset();
    const WindowBusService door(mainForm, QDBusConnection::sessionBus());
    OpenAtStart(mainForm, start.open);
    app.exec();
  } catch (const std::exception& error) {
    ShowStartFailure(application.get(), &error);
  } catch (...) {
    ShowStartFailure(application.get(), nullptr);
  }
  return 0;
}

// The program entry: the application object, its icon and title, the three
// windows in their order, and the event loop.
#include <QFont>
#include <QString>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/qt_windows_1252.h"
#include "resources/image_lists.h"
#include "shell/distribution.h"
#include "ui/about_box.h"
#include "ui/application_title.h"
#include "ui/linnet_application.h"
#include "ui/linnet_style.h"
#include "ui/main_form.h"
#include "ui/old_sel_pbx_dlg.h"

namespace {

constexpr int kProgramPictureSize = 64;
constexpr int kFormFontPointSize = 8;

// The arguments after the program name (Qt has taken its own options out),
// as the 8-bit texts the settings keep.
std::vector<std::string> commandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(linnet::encodeWindows1252(QString::fromLocal8Bit(argv[i])));
  }
  return arguments;
}

// Without an application object there is no window to show it in.
void showStartFailure(linnet::LinnetApplication* application, const std::exception* error) {
  if (application) {
    linnet::LinnetApplication::ShowException(error);
  } else {
    std::fprintf(stderr, "linnet: %s\n", error ? error->what() : "unknown exception");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace linnet;
  std::unique_ptr<LinnetApplication> application;
  try {
    application = std::make_unique<LinnetApplication>(argc, argv);
    LinnetApplication& app = *application;
    // The list sort compares with the user's locale.
    std::setlocale(LC_ALL, "");
    app.setStyle(new LinnetStyle);
    app.setWindowIcon(programIcon());
    // The windows are laid out in pixels for an 8 point dialog font.
    QFont font = QApplication::font();
    font.setPointSize(kFormFontPointSize);
    QApplication::setFont(font);
    // The application has no help file of its own; the main window chooses one.
    app.setApplicationName(QStringLiteral("linnet"));
    setApplicationTitle(QStringLiteral("Linnet"));

    MainFormServices services;
    services.arguments = commandLine(argc, argv);
    TMainForm mainForm(std::move(services));
    const QString title = applicationTitle();
    TOldSelPbxDlg selectionDialog(mainForm.GetSession(), title, &mainForm);
    TAboutBox aboutBox(title, copyrightNotice(mainForm.GetRegistry()),
                       programIcon().pixmap(kProgramPictureSize, kProgramPictureSize), &mainForm);
    mainForm.SetSelectionDialog(&selectionDialog);
    mainForm.SetAboutBox(&aboutBox);

    mainForm.show();
    app.exec();
  } catch (const std::exception& error) {
    showStartFailure(application.get(), &error);
  } catch (...) {
    showStartFailure(application.get(), nullptr);
  }
  return 0;
}

#pragma once

#include <QApplication>
#include <QFont>
#include <exception>

// The application object. An exception that escapes an event handler is shown
// in a message box captioned with the application title, and the program goes
// on; Qt itself must never see it. Created first by the program entry.
namespace linnet {

class LinnetApplication : public QApplication {
  Q_OBJECT

 public:
  LinnetApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The box for an exception; also used by the program entry.
  static void ShowException(const std::exception* error);

  // The windows are laid out in pixels for an 8 point dialog font: the
  // application's font at that size. The program entry makes it the default.
  static QFont FormFont();
};

}  // namespace linnet

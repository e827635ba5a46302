/*
 * Wraps event delivery so that an exception thrown while handling any event is caught here and
 * shown in a message box, and supplies the 8-point form font.
 */
#include "ui/linnet_application.h"

#include "ui/application_title.h"
#include "ui/message_boxes.h"

namespace linnet {

LinnetApplication::LinnetApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool LinnetApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(&error);
  } catch (...) {
    ShowException(nullptr);
  }
  // An event whose handler threw counts as unhandled.
  return false;
}

QFont LinnetApplication::FormFont() {
  constexpr int kFormFontPointSize = 8;
  QFont font = QApplication::font();
  font.setPointSize(kFormFontPointSize);
  return font;
}

void LinnetApplication::ShowException(const std::exception* error) {
  // what() is read as local 8-bit text; a null error stands for an exception not derived from
  // std::exception.
  const QString text = error ? QString::fromLocal8Bit(error->what()) : tr("Unknown exception.");
  MessageBoxes::Show(QApplication::activeWindow(), text, ApplicationTitle(), MessageBoxButtons::Ok,
                     MessageBoxIcon::Stop);
}

}  // namespace linnet

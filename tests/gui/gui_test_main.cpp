// One QApplication for every GUI test, with the program's title and locale,
// message boxes answered by the tests, and the registry in a folder of the
// run's own, so nothing a test does reaches the user's settings (nor the
// user's autostart folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>

#include "ui/application_title.h"
#include "ui/message_boxes.h"

int main(int argc, char** argv) {
  QTemporaryDir registry;
  qputenv("LINNET_REGISTRY_DIR", registry.path().toLocal8Bit());
  // Nor the user's autostart entries.
  qputenv("XDG_CONFIG_HOME", (registry.path() + "/config").toLocal8Bit());
  qputenv("XDG_CONFIG_DIRS", (registry.path() + "/xdg").toLocal8Bit());
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "");
  linnet::SetApplicationTitle(QStringLiteral("Linnet"));
  linnet::MessageBoxes::SetScripted(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The start-up benchmark's reference: the barest Qt window with an empty
// seven-column list, the size of Linnet's default window, on the same
// platform. What Linnet adds to it is what the benchmark measures.
#include <QApplication>
#include <QMainWindow>
#include <QStringList>
#include <QTreeWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  auto* list = new QTreeWidget(&window);
  list->setHeaderLabels(
      {"Time", "Extension", "Number", "Other Party", "Direction", "Status", "Length"});
  window.setCentralWidget(list);
  window.resize(600, 380);
  window.show();
  return app.exec();
}

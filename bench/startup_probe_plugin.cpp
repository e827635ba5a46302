// A Qt generic plugin for the start-up benchmark, loaded into any Qt program
// through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=linnetbenchprobe, so the
// program itself needs no hook. It prints to stderr, with CLOCK_MONOTONIC in
// milliseconds (shared by all processes, so the benchmark subtracts the time
// it noted before starting the program):
//   "painted <ms>"     once the first window has been painted and flushed;
//   "first-call <ms>"  once a list view has been painted holding a row.
// With LINNET_BENCH_PROBE_CLOSE=painted or =first-call it then closes every
// window, as the user would, after printing "closing <ms>".
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Watches every event of the application; reports each milestone once, after
// the paint that reached it has finished (a zero timer runs after the flush).
class StartupProbe : public QObject {
 public:
  explicit StartupProbe(QObject* parent) : QObject(parent) {
    const char* close = std::getenv("LINNET_BENCH_PROBE_CLOSE");
    closeAfter_ = close ? close : "";
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!painted_ && widget->window()->isVisible()) {
      painted_ = true;
      QTimer::singleShot(0, [this] { Reached("painted"); });
    }
    if (!firstCall_) {
      auto* list = qobject_cast<QAbstractItemView*>(widget->parentWidget());
      if (list != nullptr && list->viewport() == widget && list->model() != nullptr &&
          list->model()->rowCount() > 0) {
        firstCall_ = true;
        QTimer::singleShot(0, [this] { Reached("first-call"); });
      }
    }
    return false;
  }

 private:
  void Reached(const char* what) {
    Report(what);
    if (closeAfter_ != what) return;
    Report("closing");
    QApplication::closeAllWindows();
  }

  static void Report(const char* what) {
    std::fprintf(stderr, "%s %.3f\n", what, MonotonicMs());
    std::fflush(stderr);
  }

  bool painted_ = false;
  bool firstCall_ = false;
  std::string closeAfter_;
};

}  // namespace

class StartupProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(QLatin1String("linnetbenchprobe"), Qt::CaseInsensitive) != 0) return nullptr;
    auto* probe = new StartupProbe(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
    return probe;
  }
};

#include "startup_probe_plugin.moc"

#include "resources/image_lists.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void linnetInitQrc() { Q_INIT_RESOURCE(linnet); }

namespace linnet {

namespace {

constexpr const char* kActionFiles[kImageList2Count] = {
    "action-0-open",
    "action-1-refresh",
    "action-2-show-ras-calls",
    "action-3-show-missed-calls",
    "action-4-clear-missed-calls",
    "action-5-steal-call",
    "action-6-call",
    "action-7-contents",
};

constexpr const char* kStateFiles[kImageList3Count] = {
    "state-00-idle", "state-01-ring", "state-02-conn",      "state-03-disc",
    "state-04-susp", "state-05-susp", "state-06-resu",      "state-07-dial",
    "state-08-dial", "state-09-dial", "state-10-queu",      "state-11-park",
    "state-12-held", "state-13-dial", "state-14-unknown14", "state-15-unknown15",
};

QString iconPath(const char* base) {
  return QStringLiteral(":/icons/") + QLatin1String(base) + QStringLiteral(".svg");
}

}  // namespace

void initResources() {
  static const bool done = [] {
    linnetInitQrc();
    return true;
  }();
  (void)done;
}

QString programIconPath() { return QStringLiteral(":/icons/linnet.svg"); }

QIcon programIcon() {
  initResources();
  return QIcon(programIconPath());
}

QString actionIconPath(int index) {
  if (index < 0 || index >= kImageList2Count) return QString();
  return iconPath(kActionFiles[index]);
}

QString stateIconPath(int code) {
  if (code < 0 || code >= kImageList3Count) return QString();
  return iconPath(kStateFiles[code]);
}

QString historyIconPath(HistoryIcon icon) {
  switch (icon) {
    case HistoryIcon::CallHistory:
      return iconPath("call-history");
    case HistoryIcon::Incoming:
      return iconPath("history-incoming");
    case HistoryIcon::Outgoing:
      return iconPath("history-outgoing");
    case HistoryIcon::Missed:
      return iconPath("history-missed");
  }
  return QString();
}

QIcon historyIcon(HistoryIcon icon) {
  initResources();
  return QIcon(historyIconPath(icon));
}

QList<QIcon> ImageList2() {
  initResources();
  QList<QIcon> icons;
  for (int i = 0; i < kImageList2Count; ++i) icons.append(QIcon(actionIconPath(i)));
  return icons;
}

QList<QIcon> ImageList3() {
  initResources();
  QList<QIcon> icons;
  for (int i = 0; i < kImageList3Count; ++i) icons.append(QIcon(stateIconPath(i)));
  return icons;
}

}  // namespace linnet

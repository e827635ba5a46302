/*
 * Maps action indexes, call state codes and history kinds to SVG paths under ":/icons/" and builds
 * QIcons from them. Each function that builds an icon calls InitResources first, which registers
 * the compiled-in resources once. The path functions skip that step, so their paths load only
 * after registration. The two name arrays are read by position, so their order is the order of the
 * image lists.
 */
#include "resources/image_lists.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitLinnetQrc() { Q_INIT_RESOURCE(linnet); }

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

// For example "state-01-ring" gives ":/icons/state-01-ring.svg".
QString IconPath(const char* base) {
  return QStringLiteral(":/icons/") + QLatin1String(base) + QStringLiteral(".svg");
}

}  // namespace

void InitResources() {
  // The initializer of a static local runs once even with concurrent callers, so later calls
  // register nothing more.
  static const bool done = [] {
    InitLinnetQrc();
    return true;
  }();
  (void)done;
}

QString ProgramIconPath() { return QStringLiteral(":/icons/linnet.svg"); }

QIcon ProgramIcon() {
  InitResources();
  return QIcon(ProgramIconPath());
}

QString ActionIconPath(int index) {
  // An index out of range returns an empty path instead of reading past the array, and a QIcon
  // built from an empty path is a null icon.
  if (index < 0 || index >= kImageList2Count) return QString();
  return IconPath(kActionFiles[index]);
}

QString StateIconPath(int code) {
  if (code < 0 || code >= kImageList3Count) return QString();
  return IconPath(kStateFiles[code]);
}

QString HistoryIconPath(HistoryIcon icon) {
  switch (icon) {
    case HistoryIcon::CallHistory:
      return IconPath("call-history");
    case HistoryIcon::Incoming:
      return IconPath("history-incoming");
    case HistoryIcon::Outgoing:
      return IconPath("history-outgoing");
    case HistoryIcon::Missed:
      return IconPath("history-missed");
  }
  return QString();
}

QIcon GetHistoryIcon(HistoryIcon icon) {
  InitResources();
  return QIcon(HistoryIconPath(icon));
}

QList<QIcon> ImageList2() {
  InitResources();
  QList<QIcon> icons;
  for (int i = 0; i < kImageList2Count; ++i) icons.append(QIcon(ActionIconPath(i)));
  return icons;
}

QList<QIcon> ImageList3() {
  InitResources();
  QList<QIcon> icons;
  for (int i = 0; i < kImageList3Count; ++i) icons.append(QIcon(StateIconPath(i)));
  return icons;
}

}  // namespace linnet

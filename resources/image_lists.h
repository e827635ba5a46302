#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The program's pictures, compiled into linnet_resources from linnet.qrc: the program icon and
// the two image lists of the main window. The files are also reachable by resource path
// (":/icons/..."), e.g. from forms.
namespace linnet {

// Registers the compiled-in resources; the functions below call it themselves. Call it before
// loading ":/icons/..." paths directly (a static library's resources need it).
void InitResources();

// The program icon (also the about box's 64 by 64 picture).
QIcon ProgramIcon();
QString ProgramIconPath();  // ":/icons/linnet.svg"

// The eight tool bar and menu images, in this order: 0 Open, 1 Refresh, 2 Show RAS Calls,
// 3 Show Missed Calls, 4 Clear Missed Calls, 5 Steal Call, 6 Call, 7 Contents.
QList<QIcon> ImageList2();
QString ActionIconPath(int index);  // empty outside 0..7

// The sixteen 16 by 16 state images, one per call state code 0..15 (11 also serves Park,
// 12 Held and Music). An index outside 0..15 has no picture.
QList<QIcon> ImageList3();
QString StateIconPath(int code);  // empty outside 0..15

// The call history's pictures: its command (menu and tool bar) and the kinds
// of call its rows show.
enum class HistoryIcon { CallHistory, Incoming, Outgoing, Missed };
QString HistoryIconPath(HistoryIcon icon);
QIcon GetHistoryIcon(HistoryIcon icon);

inline constexpr int kImageList2Count = 8;
inline constexpr int kImageList3Count = 16;

}  // namespace linnet

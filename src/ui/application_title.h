#pragma once

#include <QString>

// The application title ("Linnet"): captions of the main window and of every
// message box. Kept apart from Qt's application display name, which window
// managers would append to every caption ("Linnet [Front Desk] — Linnet").
namespace linnet {

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace linnet

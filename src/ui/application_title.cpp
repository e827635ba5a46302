#include "ui/application_title.h"

namespace linnet {

namespace {

QString& title() {
  static QString text;
  return text;
}

}  // namespace

QString applicationTitle() { return title(); }

void setApplicationTitle(const QString& text) { title() = text; }

}  // namespace linnet

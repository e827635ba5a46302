/*
 * Keeps the title in one function-local static; SetApplicationTitle replaces it and
 * ApplicationTitle returns a copy.
 */
#include "ui/application_title.h"

namespace linnet {

namespace {

QString& Title() {
  static QString text;
  return text;
}

}  // namespace

QString ApplicationTitle() { return Title(); }

void SetApplicationTitle(const QString& text) { Title() = text; }

}  // namespace linnet

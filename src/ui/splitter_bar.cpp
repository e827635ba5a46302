/*
 * A left press records the pointer's global y and both panels' heights, each move sets the lower
 * panel's fixed height from the travel since that press, and a left release ends the drag.
 */
#include "ui/splitter_bar.h"

#include <QMouseEvent>
#include <algorithm>

namespace linnet {

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kThickness);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::SizeVerCursor);
}

void SplitterBar::SetPanels(QWidget* above, QWidget* below) {
  above_ = above;
  below_ = below;
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !below_) return;
  dragging_ = true;
  pressY_ = event->globalPosition().toPoint().y();
  startHeight_ = below_->height();
  // Without an upper panel the cap works out to the lower panel's starting height (at least
  // kMinimumSize), so it can only shrink.
  startAbove_ = above_ ? above_->height() : kMinimumSize;
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int delta = event->globalPosition().toPoint().y() - pressY_;
  // Keep both lists at least kMinimumSize high.
  const int maximum = std::max(kMinimumSize, startHeight_ + startAbove_ - kMinimumSize);
  // Moving up makes delta negative and the panel taller: 100 high under 200, moved up 50, gives
  // 150, capped at 100 + 200 - 30 = 270.
  below_->setFixedHeight(std::clamp(startHeight_ - delta, kMinimumSize, maximum));
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace linnet

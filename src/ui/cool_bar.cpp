#include "ui/cool_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace linnet {

CoolBar::CoolBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

int CoolBar::addBand(QWidget* child, int minimumHeight) {
  Band band;
  band.child = child;
  band.minimumHeight = minimumHeight;
  child->setParent(this);
  child->installEventFilter(this);
  bands_.push_back(band);
  child->show();
  relayout();
  updateGeometry();
  return static_cast<int>(bands_.size()) - 1;
}

int CoolBar::bandCount() const { return static_cast<int>(bands_.size()); }

int CoolBar::bandWidth(int band) const { return bands_.at(static_cast<size_t>(band)).width; }

void CoolBar::setBandWidth(int band, int width) {
  bands_.at(static_cast<size_t>(band)).width = std::max(width, kMinimumBandWidth);
  relayout();
  updateGeometry();
}

bool CoolBar::bandBreak(int band) const { return bands_.at(static_cast<size_t>(band)).breakBefore; }

void CoolBar::setBandBreak(int band, bool breakBefore) {
  bands_.at(static_cast<size_t>(band)).breakBefore = breakBefore;
  relayout();
  updateGeometry();
}

bool CoolBar::bandVisible(int band) const { return bands_.at(static_cast<size_t>(band)).visible; }

void CoolBar::setBandVisible(int band, bool visible) {
  Band& b = bands_.at(static_cast<size_t>(band));
  b.visible = visible;
  b.child->setVisible(visible);
  relayout();
  updateGeometry();
}

QRect CoolBar::bandRect(int band) const { return bands_.at(static_cast<size_t>(band)).rect; }

std::vector<std::vector<int>> CoolBar::rows() const {
  std::vector<std::vector<int>> result;
  for (int i = 0; i < bandCount(); ++i) {
    const Band& band = bands_[static_cast<size_t>(i)];
    if (!band.visible) continue;
    if (result.empty() || band.breakBefore) result.emplace_back();
    result.back().push_back(i);
  }
  return result;
}

int CoolBar::rowHeight(const std::vector<int>& row) const {
  int height = 0;
  for (int i : row) {
    const Band& band = bands_[static_cast<size_t>(i)];
    height = std::max({height, band.minimumHeight, band.child->sizeHint().height()});
  }
  return height;
}

int CoolBar::contentHeight() const {
  int height = 0;
  for (const auto& row : rows()) height += rowHeight(row);
  return height == 0 ? 0 : height + kEdgeHeight;
}

void CoolBar::relayout() {
  for (Band& band : bands_) band.rect = QRect();
  int y = 0;
  const int total = std::max(width(), kMinimumBandWidth);
  for (const auto& row : rows()) {
    const int height = rowHeight(row);
    int x = 0;
    for (size_t k = 0; k < row.size(); ++k) {
      Band& band = bands_[static_cast<size_t>(row[k])];
      const bool last = k + 1 == row.size();
      const int width = last ? std::max(total - x, kMinimumBandWidth) : band.width;
      band.rect = QRect(x, y, width, height);
      band.child->setGeometry(band.rect.adjusted(kGripWidth, 0, 0, 0));
      x += width;
    }
    y += height;
  }
  update();
}

QSize CoolBar::sizeHint() const {
  int width = 0;
  for (const auto& row : rows()) {
    int rowWidth = 0;
    for (size_t k = 0; k < row.size(); ++k) {
      const Band& band = bands_[static_cast<size_t>(row[k])];
      rowWidth += k + 1 == row.size() ? kGripWidth + band.child->sizeHint().width() : band.width;
    }
    width = std::max(width, rowWidth);
  }
  return QSize(width, contentHeight());
}

QSize CoolBar::minimumSizeHint() const { return QSize(kMinimumBandWidth, contentHeight()); }

bool CoolBar::event(QEvent* event) {
  // A tool bar that gains or loses buttons changes its preferred height.
  if (event->type() == QEvent::LayoutRequest) {
    relayout();
    updateGeometry();
  }
  return QWidget::event(event);
}

void CoolBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

QRect CoolBar::gripRect(int band) const {
  const QRect& rect = bands_[static_cast<size_t>(band)].rect;
  return QRect(rect.left(), rect.top(), kGripWidth, rect.height());
}

int CoolBar::gripAt(const QPoint& pos) const {
  for (int i = 0; i < bandCount(); ++i) {
    if (bands_[static_cast<size_t>(i)].visible && gripRect(i).contains(pos)) return i;
  }
  return -1;
}

bool CoolBar::firstInRow(int band) const { return previousInRow(band) < 0; }

int CoolBar::previousInRow(int band) const {
  for (const auto& row : rows()) {
    for (size_t k = 0; k < row.size(); ++k) {
      if (row[k] == band) return k == 0 ? -1 : row[k - 1];
    }
  }
  return -1;
}

void CoolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  for (int i = 0; i < bandCount(); ++i) {
    const Band& band = bands_[static_cast<size_t>(i)];
    if (!band.visible) continue;
    // An etched double line as the gripper, and an etched border between bands.
    const QRect grip = gripRect(i);
    for (int x : {grip.left() + 3, grip.left() + 6}) {
      painter.setPen(pal.color(QPalette::Light));
      painter.drawLine(x, grip.top() + 3, x, grip.bottom() - 3);
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(x + 1, grip.top() + 3, x + 1, grip.bottom() - 3);
    }
    if (!firstInRow(i)) {
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(band.rect.left(), band.rect.top() + 1, band.rect.left(),
                       band.rect.bottom() - 1);
    }
    if (band.rect.top() > 0) {
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(band.rect.left(), band.rect.top(), band.rect.right(), band.rect.top());
    }
  }
  const int height = contentHeight();
  if (height > 0) {
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, height - 2, width() - 1, height - 2);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, height - 1, width() - 1, height - 1);
  }
}

void CoolBar::mousePressEvent(QMouseEvent* event) {
  const int band = event->button() == Qt::LeftButton ? gripAt(event->position().toPoint()) : -1;
  if (band < 0) return QWidget::mousePressEvent(event);
  dragBand_ = band;
  dragStart_ = event->position().toPoint();
  const int previous = previousInRow(band);
  dragStartWidth_ = previous >= 0 ? bands_[static_cast<size_t>(previous)].width : 0;
}

void CoolBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragBand_ < 0) {
    setCursor(gripAt(pos) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    return;
  }
  Band& band = bands_[static_cast<size_t>(dragBand_)];
  const int rowStep = std::max(band.rect.height(), 1);
  const int dy = pos.y() - dragStart_.y();
  if (dy > rowStep / 2 + 2 && !firstInRow(dragBand_)) {
    // Down: the band starts a row of its own.
    band.breakBefore = true;
    dragStart_ = pos;
    dragStartWidth_ = 0;
  } else if (dy < -(rowStep / 2 + 2) && band.breakBefore && rows().front().front() != dragBand_) {
    // Up: back into the row above, behind its last band.
    band.breakBefore = false;
    dragStart_ = pos;
    const int previous = previousInRow(dragBand_);
    dragStartWidth_ = previous >= 0 ? bands_[static_cast<size_t>(previous)].width : 0;
  } else {
    const int previous = previousInRow(dragBand_);
    if (previous >= 0) {
      bands_[static_cast<size_t>(previous)].width =
          std::max(kMinimumBandWidth, dragStartWidth_ + pos.x() - dragStart_.x());
    }
  }
  relayout();
  updateGeometry();
}

void CoolBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragBand_ >= 0) {
    dragBand_ = -1;
    emit bandsChanged();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace linnet

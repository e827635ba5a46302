/*
 * Arranges child widgets in bands and rows and lets the user rearrange them by their grippers.
 * Rows() works out the row split from the band order, the break flags and visibility. Relayout
 * places the bands from that split, and it must run after any change to widths, breaks,
 * visibility, the bar's size or a child's preferred height. Each setter follows it with
 * updateGeometry so the parent reads the size hints again. The mouse handlers change widths and
 * break flags while a gripper is dragged, and emit BandsChanged once on release.
 */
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

int CoolBar::AddBand(QWidget* child, int minimumHeight) {
  Band band;
  band.child = child;
  band.minimumHeight = minimumHeight;
  child->setParent(this);
  child->installEventFilter(this);
  bands_.push_back(band);
  child->show();
  Relayout();
  updateGeometry();
  // The index is the band's position in `bands_`, which every other band method takes.
  return static_cast<int>(bands_.size()) - 1;
}

int CoolBar::BandCount() const { return static_cast<int>(bands_.size()); }

int CoolBar::BandWidth(int band) const { return bands_.at(static_cast<size_t>(band)).width; }

void CoolBar::SetBandWidth(int band, int width) {
  // Never narrower than kMinimumBandWidth (22), so the gripper and a little of the child stay
  // reachable.
  bands_.at(static_cast<size_t>(band)).width = std::max(width, kMinimumBandWidth);
  Relayout();
  updateGeometry();
}

bool CoolBar::BandBreak(int band) const { return bands_.at(static_cast<size_t>(band)).breakBefore; }

void CoolBar::SetBandBreak(int band, bool breakBefore) {
  bands_.at(static_cast<size_t>(band)).breakBefore = breakBefore;
  Relayout();
  updateGeometry();
}

bool CoolBar::BandVisible(int band) const { return bands_.at(static_cast<size_t>(band)).visible; }

void CoolBar::SetBandVisible(int band, bool visible) {
  Band& b = bands_.at(static_cast<size_t>(band));
  b.visible = visible;
  // The child is hidden along with the band; Rows() then leaves the band out, and Relayout gives
  // it an empty rect.
  b.child->setVisible(visible);
  Relayout();
  updateGeometry();
}

QRect CoolBar::BandRect(int band) const { return bands_.at(static_cast<size_t>(band)).rect; }

std::vector<std::vector<int>> CoolBar::Rows() const {
  std::vector<std::vector<int>> result;
  for (int i = 0; i < BandCount(); ++i) {
    const Band& band = bands_[static_cast<size_t>(i)];
    if (!band.visible) continue;
    // The first visible band always opens a row, whatever its break flag, and a hidden band's
    // break is ignored. For example, bands 0, 1 and 2 with a break on 2 give rows {0, 1} and {2};
    // with band 2 hidden they give {0, 1}.
    if (result.empty() || band.breakBefore) result.emplace_back();
    result.back().push_back(i);
  }
  return result;
}

int CoolBar::RowHeight(const std::vector<int>& row) const {
  int height = 0;
  for (int i : row) {
    const Band& band = bands_[static_cast<size_t>(i)];
    // A row is as tall as its tallest band, counting both the band's set minimum and the child's
    // preferred height.
    height = std::max({height, band.minimumHeight, band.child->sizeHint().height()});
  }
  return height;
}

int CoolBar::ContentHeight() const {
  int height = 0;
  for (const auto& row : Rows()) height += RowHeight(row);
  // The two extra pixels hold the etched line paintEvent draws under the rows. For example, rows
  // 28 and 24 high give 54, and no visible band gives 0.
  return height == 0 ? 0 : height + kEdgeHeight;
}

void CoolBar::Relayout() {
  // Cleared first so that hidden bands end up with an empty rect.
  for (Band& band : bands_) band.rect = QRect();
  int y = 0;
  const int total = std::max(width(), kMinimumBandWidth);
  for (const auto& row : Rows()) {
    const int height = RowHeight(row);
    int x = 0;
    for (size_t k = 0; k < row.size(); ++k) {
      Band& band = bands_[static_cast<size_t>(row[k])];
      const bool last = k + 1 == row.size();
      // The last band of a row takes what is left. In a 500-pixel bar with bands of 150 and 100
      // before it, the last band gets 250, but never less than 22, so a row wider than the bar
      // runs past its right edge.
      const int width = last ? std::max(total - x, kMinimumBandWidth) : band.width;
      band.rect = QRect(x, y, width, height);
      // The child sits to the right of the gripper, which stays free for painting and dragging.
      band.child->setGeometry(band.rect.adjusted(kGripWidth, 0, 0, 0));
      x += width;
    }
    y += height;
  }
  update();
}

QSize CoolBar::sizeHint() const {
  int width = 0;
  for (const auto& row : Rows()) {
    int rowWidth = 0;
    for (size_t k = 0; k < row.size(); ++k) {
      const Band& band = bands_[static_cast<size_t>(row[k])];
      // For the preferred width, the last band counts the width its child wants plus the gripper,
      // not the space it fills.
      rowWidth += k + 1 == row.size() ? kGripWidth + band.child->sizeHint().width() : band.width;
    }
    width = std::max(width, rowWidth);
  }
  return QSize(width, ContentHeight());
}

QSize CoolBar::minimumSizeHint() const { return QSize(kMinimumBandWidth, ContentHeight()); }

bool CoolBar::event(QEvent* event) {
  // A tool bar that gains or loses buttons changes its preferred height.
  if (event->type() == QEvent::LayoutRequest) {
    Relayout();
    updateGeometry();
  }
  return QWidget::event(event);
}

void CoolBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

QRect CoolBar::GripRect(int band) const {
  const QRect& rect = bands_[static_cast<size_t>(band)].rect;
  return QRect(rect.left(), rect.top(), kGripWidth, rect.height());
}

int CoolBar::GripAt(const QPoint& pos) const {
  for (int i = 0; i < BandCount(); ++i) {
    if (bands_[static_cast<size_t>(i)].visible && GripRect(i).contains(pos)) return i;
  }
  return -1;
}

bool CoolBar::FirstInRow(int band) const { return PreviousInRow(band) < 0; }

int CoolBar::PreviousInRow(int band) const {
  for (const auto& row : Rows()) {
    for (size_t k = 0; k < row.size(); ++k) {
      if (row[k] == band) return k == 0 ? -1 : row[k - 1];
    }
  }
  return -1;
}

void CoolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  for (int i = 0; i < BandCount(); ++i) {
    const Band& band = bands_[static_cast<size_t>(i)];
    if (!band.visible) continue;
    // An etched double line as the gripper, and an etched border between bands.
    const QRect grip = GripRect(i);
    // Each light line has a mid-tone line one pixel to its right, which reads as etched.
    for (int x : {grip.left() + 3, grip.left() + 6}) {
      painter.setPen(pal.color(QPalette::Light));
      painter.drawLine(x, grip.top() + 3, x, grip.bottom() - 3);
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(x + 1, grip.top() + 3, x + 1, grip.bottom() - 3);
    }
    if (!FirstInRow(i)) {
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(band.rect.left(), band.rect.top() + 1, band.rect.left(),
                       band.rect.bottom() - 1);
    }
    // Bands below the first row get a line along their top edge that divides the rows.
    if (band.rect.top() > 0) {
      painter.setPen(pal.color(QPalette::Mid));
      painter.drawLine(band.rect.left(), band.rect.top(), band.rect.right(), band.rect.top());
    }
  }
  const int height = ContentHeight();
  if (height > 0) {
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, height - 2, width() - 1, height - 2);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, height - 1, width() - 1, height - 1);
  }
}

void CoolBar::mousePressEvent(QMouseEvent* event) {
  // Only a left press on a visible band's gripper starts a drag; every other press goes to
  // QWidget.
  const int band = event->button() == Qt::LeftButton ? GripAt(event->position().toPoint()) : -1;
  if (band < 0) return QWidget::mousePressEvent(event);
  dragBand_ = band;
  dragStart_ = event->position().toPoint();
  const int previous = PreviousInRow(band);
  // A sideways drag resizes the band before this one, starting from its width at the press. A band
  // that is first in its row has no such band, so sideways movement then does nothing.
  dragStartWidth_ = previous >= 0 ? bands_[static_cast<size_t>(previous)].width : 0;
}

void CoolBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragBand_ < 0) {
    setCursor(GripAt(pos) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    return;
  }
  Band& band = bands_[static_cast<size_t>(dragBand_)];
  // Changing rows takes a vertical move of half the row height plus 2, for example 16 pixels for a
  // 28-pixel row.
  const int rowStep = std::max(band.rect.height(), 1);
  const int dy = pos.y() - dragStart_.y();
  // A band that is already first in its row gains nothing from a break.
  if (dy > rowStep / 2 + 2 && !FirstInRow(dragBand_)) {
    // Down: the band starts a row of its own.
    band.breakBefore = true;
    // Measuring restarts from the new position, so each further row change needs another full
    // threshold of movement.
    dragStart_ = pos;
    dragStartWidth_ = 0;
  } else if (dy < -(rowStep / 2 + 2) && band.breakBefore && Rows().front().front() != dragBand_) {
    // Up: back into the row above, behind its last band.
    band.breakBefore = false;
    dragStart_ = pos;
    const int previous = PreviousInRow(dragBand_);
    dragStartWidth_ = previous >= 0 ? bands_[static_cast<size_t>(previous)].width : 0;
  } else {
    const int previous = PreviousInRow(dragBand_);
    if (previous >= 0) {
      // For example, a start width of 150 with the mouse 200 pixels to the left gives max(22, -50)
      // = 22.
      bands_[static_cast<size_t>(previous)].width =
          std::max(kMinimumBandWidth, dragStartWidth_ + pos.x() - dragStart_.x());
    }
  }
  Relayout();
  updateGeometry();
}

void CoolBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragBand_ >= 0) {
    dragBand_ = -1;
    // Emitted once per drag rather than on every move.
    emit BandsChanged();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace linnet

#pragma once

#include <QWidget>
#include <vector>

// A rebar: bands laid out in rows at the top of the main window, each band a
// gripper followed by one child (a tool bar). A band with its break flag set
// starts a new row; within a row each band takes its own width and the last
// one fills the rest of the row. Dragging a gripper sideways changes the width
// of the band before it; dragging it down or up moves the band to a row of its
// own or back into the row above. The bar is as high as its rows (none when
// every band is hidden). Owned by the main window.
namespace linnet {

class CoolBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kGripWidth = 10;
  static constexpr int kMinimumBandWidth = kGripWidth + 12;
  static constexpr int kEdgeHeight = 2;

  explicit CoolBar(QWidget* parent = nullptr);

  // Adds a band for `child` (reparented to the bar); returns its index.
  int AddBand(QWidget* child, int minimumHeight);
  int BandCount() const;

  int BandWidth(int band) const;
  void SetBandWidth(int band, int width);
  bool BandBreak(int band) const;
  void SetBandBreak(int band, bool breakBefore);
  bool BandVisible(int band) const;
  void SetBandVisible(int band, bool visible);

  // Where the band is drawn now (gripper included); empty when hidden.
  QRect BandRect(int band) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void BandsChanged();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Band {
    QWidget* child = nullptr;
    int minimumHeight = 0;
    int width = 100;
    bool breakBefore = false;
    bool visible = true;
    QRect rect;
  };

  // Rows of band indexes, visible bands only.
  std::vector<std::vector<int>> Rows() const;
  int RowHeight(const std::vector<int>& row) const;
  int ContentHeight() const;
  void Relayout();
  int GripAt(const QPoint& pos) const;
  QRect GripRect(int band) const;
  bool FirstInRow(int band) const;
  int PreviousInRow(int band) const;

  std::vector<Band> bands_;
  int dragBand_ = -1;
  QPoint dragStart_;
  int dragStartWidth_ = 0;
};

}  // namespace linnet

#pragma once

#include <QWidget>

// A thin horizontal bar between the two call lists. Dragging it changes the
// height of the panel below it (the missed-calls panel, which has a fixed
// height), so the list above takes or gives the room. Owned by its parent.
namespace linnet {

class SplitterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kThickness = 4;
  static constexpr int kMinimumSize = 30;

  explicit SplitterBar(QWidget* parent = nullptr);

  // `below` is the panel whose height the bar sets; `above` takes the rest and
  // is kept at least kMinimumSize high.
  void SetPanels(QWidget* above, QWidget* below);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* above_ = nullptr;
  QWidget* below_ = nullptr;
  bool dragging_ = false;
  int pressY_ = 0;
  int startHeight_ = 0;
  int startAbove_ = 0;
};

}  // namespace linnet

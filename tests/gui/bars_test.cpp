// The cool bar's bands and the splitter between the two lists, driven by the
// mouse as a user would.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/cool_bar.h"
#include "ui/splitter_bar.h"

namespace linnet {
namespace {

// Two toolbar bands, added with 21 and 23, sit on a 600-pixel-wide bar that is as tall as it asks
// to be.
class CoolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu = new QToolBar;
    menu->addAction("File");
    tools = new QToolBar;
    tools->addAction("Open");
    // AddBand returns the index that every later call for that band uses.
    first = bar.AddBand(menu, 21);
    second = bar.AddBand(tools, 23);
    bar.resize(600, bar.sizeHint().height());
    bar.show();
  }

  void Drag(const QPoint& from, const QPoint& to) {
    // A drag is one press, one move and one release, all in the bar's own coordinates.
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, to);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
  }

  CoolBar bar;
  QToolBar* menu = nullptr;
  QToolBar* tools = nullptr;
  int first = -1;
  int second = -1;
};

TEST_F(CoolBarTest, BreakPutsABandOnARowOfItsOwn) {
  bar.SetBandBreak(second, true);
  EXPECT_EQ(bar.BandRect(first).top(), 0);
  EXPECT_EQ(bar.BandRect(second).top(), bar.BandRect(first).bottom() + 1);
  // The last band of a row fills the row, whatever its own width.
  EXPECT_EQ(bar.BandRect(first).width(), 600);
  // The band's own width stays at 100 even though its rectangle fills the row.
  EXPECT_EQ(bar.BandWidth(first), 100);
  bar.SetBandBreak(second, false);
  EXPECT_EQ(bar.BandRect(second).top(), 0);
  // Back on one row, the second band begins where the first band's 100 pixels end.
  EXPECT_EQ(bar.BandRect(second).left(), 100);
  EXPECT_EQ(bar.height(), bar.sizeHint().height());
}

TEST_F(CoolBarTest, HiddenBandsTakeNoRoom) {
  bar.SetBandBreak(second, true);
  bar.SetBandVisible(first, false);
  EXPECT_TRUE(bar.BandRect(first).isEmpty());
  EXPECT_EQ(bar.BandRect(second).top(), 0);
  bar.SetBandVisible(second, false);
  EXPECT_EQ(bar.sizeHint().height(), 0);
  EXPECT_FALSE(tools->isVisible());
}

TEST_F(CoolBarTest, DraggingAGripperResizesAndMovesBands) {
  bar.SetBandBreak(second, false);
  const QRect grip = bar.BandRect(second);
  // The press starts four pixels inside the second band's left edge, on its gripper.
  const QPoint start(grip.left() + 4, grip.center().y());
  // Sideways: the band before it gets wider.
  Drag(start, start + QPoint(50, 0));
  // Moving 50 pixels to the right grows the first band from 100 to 150, and the second band's left
  // edge moves with it.
  EXPECT_EQ(bar.BandWidth(first), 150);
  EXPECT_EQ(bar.BandRect(second).left(), 150);
  // Down: the band starts a row of its own.
  const QPoint moved(bar.BandRect(second).left() + 4, bar.BandRect(second).center().y());
  // Dragging down by one band height puts the band on a new row, which sets its break.
  Drag(moved, moved + QPoint(0, bar.BandRect(second).height()));
  EXPECT_TRUE(bar.BandBreak(second));
  EXPECT_GT(bar.BandRect(second).top(), 0);
  // Up again: back behind the first band.
  const QPoint below(bar.BandRect(second).left() + 4, bar.BandRect(second).center().y());
  Drag(below, below - QPoint(0, bar.BandRect(second).height()));
  EXPECT_FALSE(bar.BandBreak(second));
  EXPECT_EQ(bar.BandRect(second).top(), 0);
}

TEST(SplitterBarTest, DraggingSetsThePanelHeightWithinLimits) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* above = new QWidget;
  auto* splitter = new SplitterBar;
  auto* below = new QWidget;
  layout->addWidget(above, 1);
  layout->addWidget(splitter);
  layout->addWidget(below);
  // The splitter resizes the lower panel, while the upper one takes the layout's spare room
  // through its stretch of 1.
  splitter->SetPanels(above, below);
  below->setFixedHeight(120);
  window.resize(400, 400);
  window.show();
  EXPECT_EQ(splitter->height(), SplitterBar::kThickness);
  EXPECT_EQ(splitter->cursor().shape(), Qt::SizeVerCursor);

  const QPoint middle = splitter->rect().center();
  QTest::mousePress(splitter, Qt::LeftButton, {}, middle);
  QTest::mouseMove(splitter, middle + QPoint(0, -40));
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, middle + QPoint(0, -40));
  // Dragging 40 pixels up grows the lower panel from its fixed 120 to 160.
  EXPECT_EQ(below->height(), 160);

  QTest::mousePress(splitter, Qt::LeftButton, {}, middle);
  QTest::mouseMove(splitter, middle + QPoint(0, 1000));
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, middle + QPoint(0, 1000));
  // A drag 1000 pixels down would push the panel below its minimum, so its height stops at
  // kMinimumSize.
  EXPECT_EQ(below->height(), SplitterBar::kMinimumSize);
}

}  // namespace
}  // namespace linnet

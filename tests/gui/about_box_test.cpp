#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace linnet {
namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  QPixmap Picture() {
    QPixmap picture(64, 64);
    picture.fill(Qt::red);
    return picture;
  }
  TAboutBox box{QStringLiteral("Linnet"), "\xA9 Velmora\nAll rights reserved \xBB", Picture()};
};

TEST_F(AboutBoxTest, FilledOnceAtConstruction) {
  EXPECT_EQ(box.windowTitle(), "Linnet");
  EXPECT_EQ(box.ProductName()->text(), "Linnet");
  EXPECT_TRUE(box.ProductName()->font().bold());
  EXPECT_TRUE(box.ProductName()->alignment() & Qt::AlignRight);
  EXPECT_EQ(box.Version()->text(), "4.0 (5)");
  EXPECT_TRUE(box.Version()->alignment() & Qt::AlignRight);
  EXPECT_EQ(box.Copyright()->text(),
            QString::fromUtf8("\u00a9 Velmora\nAll rights reserved \u00bb"));
  EXPECT_TRUE(box.Copyright()->wordWrap());
  EXPECT_TRUE(box.Copyright()->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(box.OKBtn()->text(), "&OK");
  EXPECT_TRUE(box.OKBtn()->isDefault());
  EXPECT_EQ(box.size(), QSize(332, 146));
  EXPECT_EQ(box.ProgramIcon()->size(), QSize(64, 64));
  EXPECT_TRUE(box.ProgramIcon()->hasScaledContents());
  EXPECT_EQ(box.ProgramIcon()->pixmap().size(), QSize(64, 64));
  // Right edges at 225 inside the panel, whatever the text width.
  EXPECT_EQ(box.ProductName()->geometry().right() + 1, 225);
  EXPECT_EQ(box.Version()->geometry().right() + 1, 225);
}

TEST_F(AboutBoxTest, EveryWayOutClosesTheBox) {
  const std::vector<std::function<void()>> ways = {
      [&] { QTest::keyClick(&box, Qt::Key_Escape); },
      [&] { QTest::keyClick(box.OKBtn(), Qt::Key_Return); },
      [&] { QTest::keyClick(box.OKBtn(), Qt::Key_O, Qt::AltModifier); },
      [&] { box.OKBtn()->click(); },
      [&] { box.close(); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.OKBtn()->setFocus();
    ways[i]();
    // A mnemonic presses the button the animated way, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 2000)) << "way " << i;
    // Shown again, the texts are the same.
    EXPECT_EQ(box.Version()->text(), "4.0 (5)");
  }
}

}  // namespace
}  // namespace linnet

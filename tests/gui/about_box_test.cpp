#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/registry/registry.h"
#include "shell/distribution.h"
#include "support/temp_registry.h"
#include "ui/linnet_application.h"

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

// Each brand's notice shows as its two lines in the program's dialog font:
// neither line is wider than the label, so none wraps.
TEST(AboutBoxNoticeTest, EveryBrandsNoticeShowsInTwoLines) {
  testsupport::TempRegistry temp;
  Registry& registry = temp.GetRegistry();
  for (const char* brand : {"", "MG", "TD", "CDHX", "VX900"}) {
    SCOPED_TRACE(brand);
    registry.OpenKey(RegistryHive::LocalMachine, "Software\\Marrow\\Generic", true)
        ->WriteString("Distribution", brand);
    TAboutBox box(QStringLiteral("Linnet"), copyrightNotice(registry), QPixmap(64, 64));
    box.setFont(LinnetApplication::FormFont());
    const QLabel& label = *box.Copyright();
    const QStringList lines = label.text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics(label.font());
    const QRect room = label.contentsRect();
    for (const QString& line : lines) {
      EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << line.toStdString();
    }
    // Laid out as the label lays it out, the text is as high as two short lines.
    const int flags = static_cast<int>(label.alignment()) | Qt::TextWordWrap;
    const int twoLines = metrics.boundingRect(room, flags, QStringLiteral("A\nA")).height();
    EXPECT_EQ(metrics.boundingRect(room, flags, label.text()).height(), twoLines);
    EXPECT_LE(twoLines, room.height());
  }
}

}  // namespace
}  // namespace linnet

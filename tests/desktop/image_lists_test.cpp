/*
 * Checks the icon lists and the paths behind them. The action list must hold eight icons and the
 * state list sixteen, and each must render a visible pixel at 16 pixels. The program icon must
 * render at 64 by 64 and at 16. Every path must name an existing resource that QSvgRenderer
 * accepts, and indexes outside either list must give an empty path. HasInk renders an icon to a
 * pixmap and scans it for any pixel with a nonzero alpha.
 */
#include "resources/image_lists.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSvgRenderer>

namespace linnet {
namespace {

// Some pixel of the picture is visible.
bool HasInk(const QIcon& icon, int size) {
  const QImage image = icon.pixmap(size, size).toImage();
  // An icon that yields no pixmap gives a null image, which counts as having no ink.
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

TEST(ImageLists, HoldEightActionAndSixteenStateImages) {
  const QList<QIcon> actions = ImageList2();
  const QList<QIcon> states = ImageList3();
  ASSERT_EQ(actions.size(), 8);
  ASSERT_EQ(states.size(), 16);
  for (int i = 0; i < actions.size(); ++i) {
    EXPECT_FALSE(actions[i].isNull()) << "action " << i;
    EXPECT_TRUE(HasInk(actions[i], 16)) << "action " << i;
  }
  for (int i = 0; i < states.size(); ++i) {
    EXPECT_FALSE(states[i].isNull()) << "state " << i;
    EXPECT_TRUE(HasInk(states[i], 16)) << "state " << i;
  }
}

TEST(ImageLists, ProgramIconRendersAtAboutBoxSize) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 64));
  EXPECT_TRUE(HasInk(icon, 64));
  EXPECT_TRUE(HasInk(icon, 16));
}

TEST(ImageLists, EveryPathIsAValidPicture) {
  InitResources();
  QStringList paths{ProgramIconPath()};
  for (int i = 0; i < kImageList2Count; ++i) paths.append(ActionIconPath(i));
  for (int i = 0; i < kImageList3Count; ++i) paths.append(StateIconPath(i));
  for (const QString& path : paths) {
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QSvgRenderer(path).isValid()) << path.toStdString();
  }
  // These two fixed paths pin the naming: state indexes are written with two digits and action
  // indexes with one.
  EXPECT_EQ(StateIconPath(3), QStringLiteral(":/icons/state-03-disc.svg"));
  EXPECT_EQ(ActionIconPath(5), QStringLiteral(":/icons/action-5-steal-call.svg"));
}

TEST(ImageLists, IndexesOutsideTheListsHaveNoPicture) {
  // Each list is probed just past both ends: -1 and its size (8 for actions, 16 for states).
  EXPECT_TRUE(ActionIconPath(-1).isEmpty());
  EXPECT_TRUE(ActionIconPath(8).isEmpty());
  EXPECT_TRUE(StateIconPath(-1).isEmpty());
  EXPECT_TRUE(StateIconPath(16).isEmpty());
}

}  // namespace
}  // namespace linnet

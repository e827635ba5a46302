// The main window under a real window manager (icewm on Xvfb, started by
// with_window_manager.sh): a manager puts a frame around the window, so the
// window's position can be told by its frame or by its client area. The
// layout must be saved and restored as the same one, or the window moves on
// every start.
#include <QTest>

#include "gui_fixture.h"
#include "platform/registry/registry.h"

namespace linnet::guitest {
namespace {

constexpr int kManagerWaitMs = 10000;  // real time: the manager frames and maps the window

class WindowManagerTest : public GuiFixture {
 protected:
  WindowLayout SavedLayout() {
    Registry registry(RegistryDir());
    auto key = registry.openKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
    EXPECT_TRUE(key.has_value());
    WindowLayout::Bytes bytes{};
    if (key) key->readBinary("rdata", bytes.data(), bytes.size());
    return WindowLayout::fromBytes(bytes);
  }

  void CloseForm() {
    form_->close();
    about_.reset();
    dialog_.reset();
  }
};

TEST_F(WindowManagerTest, WindowOpensWhereItWasClosed) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  WindowLayout layout = WindowLayout::Default();
  layout.setLeft(200);
  layout.setTop(150);
  StoreSettings(layout);

  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(::testing::Message() << "start " << start);
    CreateForm();
    ShowForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get(), kManagerWaitMs));
    // The manager has framed the window: the frame begins above and left of
    // the client area.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return form_->frameGeometry().top() < form_->geometry().top() &&
                 form_->geometry().topLeft() == QPoint(200, 150);
        },
        kManagerWaitMs))
        << "client area at " << form_->geometry().x() << "," << form_->geometry().y()
        << ", frame at " << form_->frameGeometry().x() << "," << form_->frameGeometry().y();
    EXPECT_EQ(form_->geometry().size(), QSize(600, 380));

    CloseForm();
    const WindowLayout saved = SavedLayout();
    EXPECT_EQ(saved.left(), 200);
    EXPECT_EQ(saved.top(), 150);
    EXPECT_EQ(saved.width(), 600);
    EXPECT_EQ(saved.height(), 380);
  }
}

// A window the user moved is saved where the user left it and comes back there.
TEST_F(WindowManagerTest, WindowMovedByTheUserComesBackThere) {
  StoreSettings(WindowLayout::Default());
  CreateForm();
  ShowForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get(), kManagerWaitMs));
  form_->move(320, 240);  // as a drag of the frame would: the frame's position
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->frameGeometry().topLeft() == QPoint(320, 240); },
                              kManagerWaitMs));
  const QRect client = form_->geometry();
  CloseForm();

  CreateForm();
  ShowForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get(), kManagerWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->geometry() == client; }, kManagerWaitMs))
      << "client area at " << form_->geometry().x() << "," << form_->geometry().y() << ", was at "
      << client.x() << "," << client.y();
  EXPECT_EQ(form_->frameGeometry().topLeft(), QPoint(320, 240));
}

}  // namespace
}  // namespace linnet::guitest

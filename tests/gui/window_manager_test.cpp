// The main window under a real window manager (icewm on Xvfb, started by
// with_window_manager.sh): a manager puts a frame around the window, so the
// window's position can be told by its frame or by its client area. The
// layout must be saved and restored as the same one, or the window moves on
// every start.
#include <QTest>
#include <QWindow>

#include "gui_fixture.h"
#include "platform/registry/registry.h"

namespace linnet::guitest {
namespace {

constexpr int kManagerWaitMs = 10000;  // real time: the manager frames and maps the window

class WindowManagerTest : public GuiFixture {
 protected:
  WindowLayout SavedLayout() {
    Registry registry(RegistryDir());
    auto key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath());
    EXPECT_TRUE(key.has_value());
    WindowLayout::Bytes bytes{};
    if (key) key->ReadBinary("rdata", bytes.data(), bytes.size());
    return WindowLayout::FromBytes(bytes);
  }

  // Shows the window and waits until the manager has framed and mapped it
  // (its frame has a title bar above the client area), then runs the
  // window's connection steps.
  bool ShowFramed() {
    form_->show();
    QWindow* window = form_->windowHandle();
    const bool framed =
        QTest::qWaitForWindowExposed(form_.get(), kManagerWaitMs) &&
        QTest::qWaitFor([&] { return window->frameMargins().top() > 0; }, kManagerWaitMs);
    ShowForm();
    EXPECT_TRUE(framed) << "client area at " << Text(form_->geometry().topLeft());
    return framed;
  }

  static std::string Text(QPoint point) {
    return std::to_string(point.x()) + "," + std::to_string(point.y());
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
  layout.SetLeft(200);
  layout.SetTop(150);
  StoreSettings(layout);

  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(::testing::Message() << "start " << start);
    CreateForm();
    ASSERT_TRUE(ShowFramed());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form_->geometry().topLeft() == QPoint(200, 150); }, 1000))
        << "client area at " << Text(form_->geometry().topLeft()) << ", frame at "
        << Text(form_->windowHandle()->framePosition());
    EXPECT_EQ(form_->geometry().size(), QSize(600, 380));

    CloseForm();
    const WindowLayout saved = SavedLayout();
    EXPECT_EQ(saved.Left(), 200);
    EXPECT_EQ(saved.Top(), 150);
    EXPECT_EQ(saved.Width(), 600);
    EXPECT_EQ(saved.Height(), 380);
  }
}

// A window the user moved is saved where the user left it and comes back there.
TEST_F(WindowManagerTest, WindowMovedByTheUserComesBackThere) {
  StoreSettings(WindowLayout::Default());
  CreateForm();
  ASSERT_TRUE(ShowFramed());
  // As a drag of the title bar would: the frame goes there.
  form_->windowHandle()->setFramePosition(QPoint(320, 240));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return form_->windowHandle()->framePosition() == QPoint(320, 240); }, kManagerWaitMs))
      << "frame at " << Text(form_->windowHandle()->framePosition());
  const QRect client = form_->geometry();
  CloseForm();

  CreateForm();
  ASSERT_TRUE(ShowFramed());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->geometry() == client; }, 1000))
      << "client area at " << Text(form_->geometry().topLeft()) << ", was at "
      << Text(client.topLeft());
  EXPECT_EQ(form_->windowHandle()->framePosition(), QPoint(320, 240));
}

}  // namespace
}  // namespace linnet::guitest

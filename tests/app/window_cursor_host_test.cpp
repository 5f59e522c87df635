#include "app/window_cursor_host.h"

#include "platform/video/window.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowCursorHost, ConfinesTheMouseToARectangleAndFreesIt) {
    plat::Window window;
    window.OpenHeadless(640, 480);
    window.SetLogicalSize(640, 480);
    WindowCursorHost host(window);
    MouseInput mouse;
    mouse.SetCursorHost(&host);

    mouse.ClipCursor({10, 20, 300, 400});
    ASSERT_TRUE(window.CursorClip());
    EXPECT_EQ(*window.CursorClip(), (plat::DeviceRect{10, 20, 300, 400}));
    mouse.ReleaseCursorClip();
    EXPECT_FALSE(window.CursorClip());
    // A window too large for the screen leaves no room: the mouse stays free.
    mouse.ClipCursor({10, 20, 300, 400});
    mouse.ClipCursor({200, 20, 100, 400});
    EXPECT_FALSE(window.CursorClip());
    window.Close();
}

} // namespace

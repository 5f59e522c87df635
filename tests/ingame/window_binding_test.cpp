#include "ingame/in_game_windows.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class CountingWindow : public InGameWindow {
public:
    explicit CountingWindow(std::string windowName) : InGameWindow(std::move(windowName)) {}
    void Count(UifControl*) { ++presses; }
    int presses = 0;
};

class OtherWindow : public InGameWindow {
public:
    OtherWindow() : InGameWindow("Other") {}
};

} // namespace

// A layout's handler runs on the topmost open window of its class, not on
// one below it nor on a window of another class above it; once the windows
// are gone a late event reaches nothing.
TEST(WindowBinding, AHandlerRunsOnTheTopmostOpenWindowOfItsClassOnly) {
    ScreenStack& stack = ScreenStack::InGame();
    const size_t before = stack.Size();
    const UiHandler press = &RunOnOpenWindow<CountingWindow, &CountingWindow::Count>;
    press(nullptr);

    auto lower = std::make_unique<CountingWindow>("Lower");
    auto upper = std::make_unique<CountingWindow>("Upper");
    CountingWindow* lowerWindow = lower.get();
    CountingWindow* upperWindow = upper.get();
    ASSERT_TRUE(stack.PushScreen(std::move(lower)));
    ASSERT_TRUE(stack.PushScreen(std::move(upper)));
    ASSERT_TRUE(stack.PushScreen(std::make_unique<OtherWindow>()));
    EXPECT_EQ(OpenInGameWindow<CountingWindow>(), upperWindow);
    press(nullptr);
    EXPECT_EQ(upperWindow->presses, 1);
    EXPECT_EQ(lowerWindow->presses, 0);

    stack.Pop();
    stack.Pop();
    EXPECT_EQ(OpenInGameWindow<OtherWindow>(), nullptr);
    press(nullptr);
    EXPECT_EQ(lowerWindow->presses, 1);

    stack.Pop();
    EXPECT_EQ(stack.Size(), before);
    EXPECT_EQ(OpenInGameWindow<CountingWindow>(), nullptr);
    press(nullptr);
}

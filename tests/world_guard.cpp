// Every test runs on a world of its own, bound to the test's thread from its
// start to its end: code under test that reaches the current world finds a
// fresh one, and nothing a test leaves in it reaches the next test. A test
// that makes its own world (tests/world/world_fixture.h) or game binds that
// one over it. Built for the screens' tests (MD_GUARD_SCREENS), each test
// also runs on a fresh set of screens (stacks, dialogs, mouse), made after
// its world and gone before it.
#include "world/world.h"

#if MD_GUARD_SCREENS
#include "ui/shell_screens.h"
#endif

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class WorldGuard final : public testing::EmptyTestEventListener {
    // A suite's own set-up and tear-down (SetUpTestSuite) run on a world of
    // the suite's, under each test's.
    void OnTestSuiteStart(const testing::TestSuite&) override { suite_.Bind(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { suite_.Unbind(); }
    void OnTestStart(const testing::TestInfo&) override { test_.Bind(); }
    void OnTestEnd(const testing::TestInfo&) override { test_.Unbind(); }

#if MD_GUARD_SCREENS
    struct BoundScreens {
        ShellScreens screens;
        ShellScreensScope scope{screens};
    };
    using Screens = std::unique_ptr<BoundScreens>;
    static void BindScreens(Screens& screens) {
        screens = std::make_unique<BoundScreens>();
    }
    static void UnbindScreens(Screens& screens) {
        screens.reset();
    }
#else
    struct Screens {};
    static void BindScreens(Screens&) {}
    static void UnbindScreens(Screens&) {}
#endif

    // A fresh world held on the thread, and the screens made after it and
    // gone before it.
    struct Bound {
        void Bind() {
            world = std::make_unique<World>();
            hold.emplace(*world);
            BindScreens(screens);
        }
        void Unbind() {
            UnbindScreens(screens);
            hold.reset();
            world.reset();
        }

        std::unique_ptr<World> world;
        std::optional<WorldHold> hold;
        Screens screens;
    };
    Bound suite_, test_;
};

const bool kWorldGuardInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new WorldGuard);
    return true;
}();

} // namespace

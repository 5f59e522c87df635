// The shell's set of screens: the program's accessors answer the set bound
// on the thread, a set that ends tears its screens down while it is still
// the one they reach, and a thread that bound none is stopped.
#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"
#include "ui/shell_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ShellScreens, TheAccessorsAnswerTheInnermostBoundSet) {
    ShellScreens& outer = CurrentShellScreens();
    {
        ShellScreens inner;
        ShellScreensScope bound(inner);
        EXPECT_EQ(&ScreenStack::InGame(), &inner.InGame());
        EXPECT_EQ(&ScreenStack::Application(), &inner.Application());
        EXPECT_EQ(&DialogManager::Program(), &inner.Dialogs());
        EXPECT_EQ(&MouseInput::Program(), &inner.Mouse());
        EXPECT_NE(&inner.InGame(), &inner.Application());
        // The set's dialogs read the set's mouse.
        inner.Mouse().RecordMove({7, 9}, 0);
        inner.Dialogs().TakeInputSnapshot();
        EXPECT_EQ(inner.Dialogs().Snapshot().cursor, (UiPoint{7, 9}));
    }
    EXPECT_EQ(BoundShellScreens(), &outer) << "the scope's end binds the outer set again";
    EXPECT_EQ(&ScreenStack::InGame(), &outer.InGame());
}

TEST(ShellScreens, StateKeptInOneSetIsNotSeenInAnother) {
    struct Flag {
        bool set = false;
    };
    ScreenStack::InGame().Kept<Flag>().set = true;
    ShellScreens other;
    ShellScreensScope bound(other);
    EXPECT_FALSE(ScreenStack::InGame().Kept<Flag>().set);
}

// Logs its end and which set the accessors reached then.
class EndingScreen : public Screen {
public:
    EndingScreen(std::string screenName, std::vector<std::string>& log, const ShellScreens*& reached)
        : log_(log), reached_(reached) {
        name = std::move(screenName);
    }
    ~EndingScreen() override {
        log_.push_back(name);
        reached_ = BoundShellScreens();
        // A window closes its dialog as it goes.
        DialogManager::Program().CloseDialog(name);
    }

private:
    std::vector<std::string>& log_;
    const ShellScreens*& reached_;
};

struct EndingState {
    std::vector<std::string>* log = nullptr;
    std::string name;
    ~EndingState() {
        // Kept state may reach its stack as it goes.
        if (log && ScreenStack::InGame().Empty())
            log->push_back(name);
    }
};
struct OtherEndingState : EndingState {};
struct EndingShownState : ScreenStack::ShownState {
    explicit EndingShownState(std::vector<std::string>& aLog) : log(aLog) {}
    ~EndingShownState() override {
        if (ScreenStack::InGame().Empty())
            log.push_back("shown state");
    }
    std::vector<std::string>& log;
};

TEST(ShellScreens, AnEndingSetClosesTheInGameScreensThenTheApplicationsWhileBound) {
    std::vector<std::string> log;
    const ShellScreens* reached = nullptr;
    const ShellScreens* outer = BoundShellScreens();
    const ShellScreens* ending = nullptr;
    {
        ShellScreens screens;
        ending = &screens;
        screens.Application().PushScreen(std::make_unique<EndingScreen>("AppScreen", log, reached));
        screens.InGame().PushScreen(std::make_unique<EndingScreen>("Idle", log, reached));
        screens.InGame().PushScreen(std::make_unique<EndingScreen>("UIF_Options", log, reached));
        EndingState& first = screens.InGame().Kept<EndingState>();
        first.log = &log;
        first.name = "first kept";
        OtherEndingState& second = screens.InGame().Kept<OtherEndingState>();
        second.log = &log;
        second.name = "second kept";
        screens.InGame().HoldShownState(std::make_unique<EndingShownState>(log));
    }
    // The game's screens' state goes after the screens and before what the
    // shell keeps for its whole run.
    EXPECT_EQ(log, (std::vector<std::string>{"UIF_Options", "Idle", "shown state", "second kept",
                                             "first kept", "AppScreen"}));
    EXPECT_EQ(reached, ending) << "the screens reached their own set as they went";
    EXPECT_EQ(BoundShellScreens(), outer);
}

TEST(ShellScreensDeathTest, AThreadThatBoundNoneIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { ScreenStack::InGame(); }).join(), "bound none");
    EXPECT_DEATH(std::thread([] { DialogManager::Program(); }).join(), "bound none");
}

} // namespace

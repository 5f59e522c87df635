/*
 * Checks the order in which a stack of screens enters, steps, leaves and deletes them, and how
 * long the state held beside them lives. Logging screens write each call into a shared log, which
 * a test empties and compares after every action. An update acts on the top screen according to
 * its state, while closing works at once and marks an uncovered screen to be entered again. State
 * kept by class survives clearing the screens, whereas the shown state is replaced or dropped on
 * request.
 */
#include "ui/screen_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes "<name>.<operation>" for every call into a shared log.
class LoggingScreen : public Screen {
public:
    // The log is held by reference and written even from the destructor, so it must outlive the
    // screen.
    LoggingScreen(std::string screenName, std::vector<std::string>& log) : log_(log) {
        name = std::move(screenName);
    }
    ~LoggingScreen() override { log_.push_back(name + ".delete"); }
    // Logs first and then lets the base class do the entering, so the stack gets the result it
    // would get from an ordinary screen. Leave works the same way; Step does not call the base.
    bool Enter() override {
        log_.push_back(name + ".Enter");
        return Screen::Enter();
    }
    bool Leave() override {
        log_.push_back(name + ".Leave");
        return Screen::Leave();
    }
    bool Step() override {
        log_.push_back(name + ".Step");
        return true;
    }

private:
    std::vector<std::string>& log_;
};

class ScreenStackTest : public ::testing::Test {
protected:
    // The stack owns the screen. The returned pointer is for looking at its state and dangles once
    // the screen is closed or cleared.
    Screen* Push(const std::string& name) {
        auto screen = std::make_unique<LoggingScreen>(name, log);
        Screen* raw = screen.get();
        EXPECT_TRUE(stack.PushScreen(std::move(screen)));
        return raw;
    }
    // The log since the last call.
    std::vector<std::string> Calls() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    using Log = std::vector<std::string>;

    // Must stay declared before the stack: members are destroyed in reverse order, so the screens
    // still on the stack can log their deletion into a living vector.
    std::vector<std::string> log;
    ScreenStack stack;
};

TEST_F(ScreenStackTest, EntersStepsAndReentersTheUncoveredScreen) {
    Screen* idle = Push("Idle");
    stack.UpdateScreens();
    EXPECT_EQ(Calls(), Log{"Idle.Enter"}) << "a new screen is entered, not stepped, in its first update";
    EXPECT_EQ(idle->state, Screen::kRunning);
    stack.UpdateScreens();
    EXPECT_EQ(Calls(), Log{"Idle.Step"});

    Push("FE_Main");
    stack.UpdateScreens();
    stack.UpdateScreens();
    EXPECT_EQ(Calls(), (Log{"FE_Main.Enter", "FE_Main.Step"}))
        << "the covered screen is neither stepped nor left";
    EXPECT_EQ(idle->state, Screen::kRunning);

    // No update is needed for this: Leave and the deletion happen inside the call. Only the
    // entering of the uncovered screen waits for the next update.
    EXPECT_TRUE(stack.CloseTopScreen());
    EXPECT_EQ(Calls(), (Log{"FE_Main.Leave", "FE_Main.delete"}));
    EXPECT_EQ(idle->state, Screen::kToEnter);
    stack.UpdateScreens();
    EXPECT_EQ(Calls(), Log{"Idle.Enter"});
}

TEST_F(ScreenStackTest, IdleIsNeverClosed) {
    Screen* idle = Push("Idle");
    EXPECT_FALSE(stack.CloseTopScreen());
    EXPECT_EQ(stack.Top(), idle) << "Idle stays on the stack, alive";
    EXPECT_TRUE(Calls().empty());

    // A close request set through the state is refused just as the direct call is, and the update
    // does not enter or step the screen either.
    idle->state = Screen::kCloseRequested;
    stack.UpdateScreens();
    EXPECT_EQ(stack.Top(), idle);
    EXPECT_EQ(stack.Size(), 1u);
    EXPECT_TRUE(Calls().empty());

    // Names are compared exactly.
    for (const char* name : {"Idle2", "idle"}) {
        Push(name);
        EXPECT_TRUE(stack.CloseTopScreen()) << name;
        // These screens were never updated and so never entered, yet closing still calls Leave
        // before deleting them.
        EXPECT_EQ(Calls(), (Log{std::string(name) + ".Leave", std::string(name) + ".delete"}));
    }
}

TEST_F(ScreenStackTest, ClosesAScreenWhereverItStands) {
    Screen* idle = Push("Idle");
    Screen* covered = Push("UIF_Bilanz");
    Screen* top = Push("UIF_Popup");
    // Set by hand because no update has run. A screen fresh from Push is still waiting to be
    // entered, so a wrong reset to that state would go unnoticed below.
    top->state = Screen::kRunning;

    // A covered screen goes without disturbing the one on top.
    EXPECT_TRUE(stack.CloseScreen(covered));
    EXPECT_EQ(Calls(), (Log{"UIF_Bilanz.Leave", "UIF_Bilanz.delete"}));
    EXPECT_EQ(stack.Names(), (Log{"Idle", "UIF_Popup"}));
    EXPECT_EQ(top->state, Screen::kRunning);

    // Gone already, null, or the map screen: nothing is closed.
    const Screen* const refused[] = {covered, nullptr, idle};
    // The first entry was deleted above and serves only as an address that no longer matches a
    // screen on the stack.
    for (const Screen* screen : refused)
        EXPECT_FALSE(stack.CloseScreen(screen));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(stack.Size(), 2u);

    // The top one closes as CloseTopScreen does: the uncovered one enters again.
    idle->state = Screen::kRunning;
    EXPECT_TRUE(stack.CloseScreen(top));
    EXPECT_EQ(Calls(), (Log{"UIF_Popup.Leave", "UIF_Popup.delete"}));
    // Idle was set to running just before the close, so this state can only come from the close
    // itself.
    EXPECT_EQ(idle->state, Screen::kToEnter);
}

TEST_F(ScreenStackTest, StatesDecideWhatTheUpdateDoes) {
    Push("Idle");
    Screen* top = Push("UIF_Popup");
    struct Case {
        int32_t state;
        Log calls;
        size_t size;
    };
    // All rows use the same screen, so the close request has to come last: it deletes the screen
    // that top points to. The value 99 is not a known state and makes the update do nothing.
    const Case cases[] = {
        {Screen::kLeaveRequested, {"UIF_Popup.Leave"}, 2},
        {Screen::kLeft, {}, 2},
        {99, {}, 2},
        // A close request closes the screen once; nothing is pushed back.
        {Screen::kCloseRequested, {"UIF_Popup.Leave", "UIF_Popup.delete"}, 1},
    };
    for (const Case& c : cases) {
        top->state = c.state;
        stack.UpdateScreens();
        EXPECT_EQ(Calls(), c.calls) << c.state;
        EXPECT_EQ(stack.Size(), c.size) << c.state;
    }
    // Idle is now on top but its Enter is not in the last row's log, so the update that closes a
    // screen does not also enter the one below.
    EXPECT_EQ(stack.Top()->state, Screen::kToEnter);
}

TEST_F(ScreenStackTest, PushPopAndClear) {
    EXPECT_FALSE(stack.PushScreen(nullptr));
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.CloseTopScreen()) << "an empty stack closes nothing and succeeds";
    stack.UpdateScreens();

    Push("Idle");
    Push("FE_Main");
    std::unique_ptr<Screen> popped = stack.Pop();
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->name, "FE_Main");
    EXPECT_TRUE(Calls().empty()) << "a pop neither leaves nor deletes";
    popped.reset();
    // Throws away the deletion that the reset has just logged, so the next check starts from an
    // empty log.
    Calls();

    Push("FE_Options");
    EXPECT_EQ(stack.Names(), (Log{"Idle", "FE_Options"})) << "bottom first";
    EXPECT_TRUE(Calls().empty()) << "naming the screens runs none of them";
    // Clearing removes Idle too, which closing refuses to do.
    stack.Clear();
    EXPECT_EQ(Calls(), (Log{"FE_Options.delete", "Idle.delete"})) << "top first, never left";
    EXPECT_TRUE(stack.Empty());
}

} // namespace

namespace {

struct Page {
    int number = 0;
};
// Logs its end, to show when the stack lets it go.
struct Remembered {
    // Kept makes the object without arguments, so the log can only be set afterwards and is null
    // until then. The destructor checks for that.
    std::vector<std::string>* log = nullptr;
    ~Remembered() {
        if (log)
            log->push_back("Remembered.delete");
    }
};

} // namespace

TEST_F(ScreenStackTest, KeptStateOutlivesTheScreens) {
    EXPECT_EQ(stack.FindKept<Page>(), nullptr);
    stack.Kept<Page>().number = 3;
    stack.Kept<Remembered>().log = &log;
    // The class is the key: the first Kept call creates the object, later ones return the same
    // one, and FindKept only looks and gives null before that.
    EXPECT_EQ(&stack.Kept<Page>(), stack.FindKept<Page>()) << "one object of each class";
    Push("Idle");
    Push("UIF_Window");
    stack.Clear();
    // Remembered shares this log, so its absence here shows that Clear did not touch the kept
    // state.
    EXPECT_EQ(Calls(), (Log{"UIF_Window.delete", "Idle.delete"}));
    ASSERT_NE(stack.FindKept<Page>(), nullptr);
    EXPECT_EQ(stack.FindKept<Page>()->number, 3);
    ASSERT_NE(stack.FindKept<Remembered>(), nullptr);
}

namespace {
// A shown state that logs its end and whether the stack still held it then.
struct LoggedShownState : ScreenStack::ShownState {
    LoggedShownState(std::string aName, ScreenStack& aStack, std::vector<std::string>& aLog)
        : name(std::move(aName)), stack(aStack), log(aLog) {}
    // Asks the stack while the state is being destroyed. Plainly assigning the successor to a
    // unique_ptr would store it before deleting the old state, and this would then log "went while
    // held".
    ~LoggedShownState() override {
        log.push_back(name + (stack.HeldShownState() ? " went while held" : " went"));
    }
    std::string name;
    ScreenStack& stack;
    std::vector<std::string>& log;
};
} // namespace

// The state of a game's screens goes before the one that replaces it is
// held, and nothing reaches it through the stack while it goes.
TEST_F(ScreenStackTest, AShownStateGoesBeforeItsSuccessorIsHeld) {
    std::vector<std::string> ends;
    stack.HoldShownState(std::make_unique<LoggedShownState>("first", stack, ends));
    auto second = std::make_unique<LoggedShownState>("second", stack, ends);
    // Taken before the move, which leaves second null.
    const ScreenStack::ShownState* held = second.get();
    stack.HoldShownState(std::move(second));
    EXPECT_EQ(ends, std::vector<std::string>{"first went"});
    EXPECT_EQ(stack.HeldShownState(), held);
    // Besides testing the release, this ends the second state while the local ends vector still
    // exists. The stack belongs to the fixture and outlives it.
    stack.HoldShownState(nullptr);
    EXPECT_EQ(ends, (std::vector<std::string>{"first went", "second went"}));
    EXPECT_EQ(stack.HeldShownState(), nullptr);
}

// Uses its own stack in an inner block instead of the fixture's, so that the stack's destructor
// runs before the log is compared.
TEST(ScreenStackKept, TheScreensGoBeforeTheStateTheyShare) {
    std::vector<std::string> log;
    {
        ScreenStack stack;
        stack.Kept<Remembered>().log = &log;
        stack.PushScreen(std::make_unique<LoggingScreen>("Idle", log));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"Idle.delete", "Remembered.delete"}));
}

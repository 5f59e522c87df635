// Screens and the stacks that run them: every top-level mode of the program
// is a Screen; a stack owns its screens and, once per update, runs only the
// one on top according to its state.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Screen {
public:
    enum State : int32_t {
        kLeaveRequested = 1,
        kToEnter = 2,
        kRunning = 3,
        kCloseRequested = 4,
        kLeft = 5,
    };

    virtual ~Screen() = default;

    // Enter sets the state to running, Leave to left; the stack looks at
    // none of the results.
    virtual bool Enter() {
        state = kRunning;
        return true;
    }
    virtual bool Leave() {
        state = kLeft;
        return true;
    }
    virtual bool Step() { return true; }
    // The input handler; the map screen ("Idle") reads the frame's input here.
    virtual void OnInput(const void* /*event*/) {}
    virtual void OnMouseDown(const void* /*event*/) {}
    virtual void OnMouseUp(const void* /*event*/) {}
    virtual void OnMouseMove(const void* /*event*/) {}

    std::string name;
    int32_t state = kToEnter;
};

// The name of the map screen at the bottom of the in-game stack.
inline constexpr const char* kIdleScreenName = "Idle";

class ScreenStack {
public:
    ScreenStack() = default;
    // Releases the screens still on the stack.
    virtual ~ScreenStack() = default;
    ScreenStack(const ScreenStack&) = delete;
    ScreenStack& operator=(const ScreenStack&) = delete;

    // Puts the screen on top, state unchanged; false for null.
    bool PushScreen(std::unique_ptr<Screen> screen);
    // Takes the top screen off without leaving it; null when empty.
    std::unique_ptr<Screen> Pop();
    Screen* Top() const { return screens_.empty() ? nullptr : screens_.back().get(); }
    // The topmost screen of class T, null when none is on the stack.
    template <class T>
    T* Find() const {
        for (auto it = screens_.rbegin(); it != screens_.rend(); ++it)
            if (T* screen = dynamic_cast<T*>(it->get()))
                return screen;
        return nullptr;
    }
    // The screens' names, bottom first.
    std::vector<std::string> Names() const;
    bool Empty() const { return screens_.empty(); }
    size_t Size() const { return screens_.size(); }
    // Deletes every screen, top first, without leaving them.
    void Clear();
    // Leaves and deletes the top screen and has the uncovered one entered
    // again. The "Idle" screen is never closed: with it on top nothing
    // changes and the answer is false. True otherwise, also when empty.
    bool CloseTopScreen();
    // Leaves and deletes the screen wherever it stands: a window closed by
    // its own handler while another covers it goes all the same. The
    // uncovered screen is entered again only when the closed one was on
    // top. False for "Idle" and for a screen not on the stack.
    bool CloseScreen(const Screen* screen);
    // Runs the top screen once according to its state.
    void UpdateScreens();

    // What lives as long as the shell's screens, whatever games they show:
    // the program's wiring installed into them at start (factories by name,
    // hooks) and what the player's choices keep for the program's run. One
    // object of each class, made on first use and kept until the stack
    // ends; Clear leaves it. The state of a game's screens is a ShownState
    // (below), a window's state its window's.
    template <class T>
    T& Kept() {
        if (T* kept = FindKept<T>())
            return *kept;
        std::shared_ptr<T> made = std::make_shared<T>();
        T& result = *made;
        kept_.emplace_back(&KeptKey<T>::tag, std::move(made));
        return result;
    }
    template <class T>
    T* FindKept() const {
        for (const auto& [key, state] : kept_)
            if (key == &KeptKey<T>::tag)
                return static_cast<T*>(state.get());
        return nullptr;
    }
    // Forgets every kept object, the latest made first.
    void ForgetAll() {
        while (!kept_.empty()) {
            std::shared_ptr<void> gone = std::move(kept_.back().second);
            kept_.pop_back();
        }
    }

    // What the screens shown over the games share beyond any one window, of
    // a higher layer's class (the in-game screens' state): held from the
    // moment those screens are entered until they are left.
    class ShownState {
    public:
        virtual ~ShownState() = default;
    };
    // Lets the held state go (gone before the new one is held, so that
    // nothing reaches it while it goes) and holds the new one; null holds
    // none.
    void HoldShownState(std::unique_ptr<ShownState> state) {
        { std::unique_ptr<ShownState> gone = std::move(shownState_); }
        shownState_ = std::move(state);
        shownStateLeft_ = false;
    }
    ShownState* HeldShownState() const { return shownState_.get(); }
    // The screens are left: their state goes, and ShownStateLeft answers
    // true until a state is held again.
    void LeaveShownState() {
        HoldShownState(nullptr);
        shownStateLeft_ = true;
    }
    bool ShownStateLeft() const { return shownStateLeft_; }

    // The two stacks of the screens bound on this thread (ShellScreens):
    // the application's and the in-game one.
    static ScreenStack& Application();
    static ScreenStack& InGame();

private:
    template <class T>
    struct KeptKey {
        static inline const char tag = 0;
    };

    // Declared before the screens, so that the screens go first.
    std::vector<std::pair<const void*, std::shared_ptr<void>>> kept_;
    std::unique_ptr<ShownState> shownState_;
    bool shownStateLeft_ = false;
    std::deque<std::unique_ptr<Screen>> screens_;
};

// Whether a window that keeps the map from the player's input is on top of
// the in-game stack: a front-end screen ("FE_..."), a mission's briefing or
// difficulty choice, or the developer's windows over the menu or the game.
// The map's clicks, tooltips, wheel zoom, border scroll and game keys go by
// this one rule.
bool IsFrontEndScreenOnTop();

/*
 * Keeps the latest mouse state between the window's messages and the frame that polls it. The
 * Record methods overwrite that state, and ConsumeMouseEvents clears the one-frame parts once the
 * frame has read them. The cursor is either the platform's or an engine image, chosen by
 * cursorVisible_. Without a host the state is still kept, but nothing is shown.
 */
#include "ui/mouse_input.h"

#include "ui/shell_screens.h"

void MouseInput::RecordMove(UiPoint at, uint32_t keyFlags) {
    position_ = at;
    keyFlags_ = keyFlags;
}

void MouseInput::RecordButton(Button button, ButtonState state, UiPoint at, uint32_t keyFlags,
                              const UiRect& screen) {
    // An event outside the screen changes nothing here, not even the position.
    if (!screen.Contains(at))
        return;
    position_ = at;
    if (button == Button::Left) {
        left_ = state;
        keyFlags_ = keyFlags;
    } else {
        right_ = state;
    }
}

void MouseInput::RecordPress(Button button, UiPoint at, uint32_t keyFlags, const UiRect& screen) {
    RecordButton(button, kDown, at, keyFlags, screen);
}

void MouseInput::RecordRelease(Button button, UiPoint at, uint32_t keyFlags, const UiRect& screen) {
    RecordButton(button, kReleased, at, keyFlags, screen);
}

void MouseInput::RecordDoubleClick(UiPoint at, uint32_t keyFlags, const UiRect& screen) {
    position_ = at;
    doubleClick_ = true;
    RecordPress(Button::Left, at, keyFlags, screen);
}

// A button has one state, so a press and release between two resets show up only as a release.
int32_t MouseInput::ConsumeMouseEvents() {
    if (left_ == kReleased)
        left_ = kIdle;
    if (right_ == kReleased)
        right_ = kIdle;
    doubleClick_ = false;
    keyFlags_ = 0;
    wheel_ = 0;
    return 0;
}

bool MouseInput::SetCursorShape(int32_t n) {
    if (cursorVisible_) {
        shape_ = n;
        if (!host_)
            return true;
        // Each pair of opposite edges or corners shares a cursor; any other number leaves the
        // current one showing.
        switch (n) {
        case 1:
        case 2:
            host_->SetStockCursor(StockCursor::SizeNorthSouth);
            break;
        case 3:
        case 4:
            host_->SetStockCursor(StockCursor::SizeWestEast);
            break;
        case 5:
        case 8:
            host_->SetStockCursor(StockCursor::SizeNorthWestSouthEast);
            break;
        case 6:
        case 7:
            host_->SetStockCursor(StockCursor::SizeNorthEastSouthWest);
            break;
        case 9:
            host_->SetStockCursor(StockCursor::Arrow);
            break;
        default:
            break;
        }
        return true;
    }
    if (host_) {
        // Kept because GetCursorOffset takes the tooltip distance from its frame width.
        engineCursor_ = host_->CursorImageOf(n);
        host_->SetCursorImage(engineCursor_);
    }
    return true;
}

bool MouseInput::ToggleCursorVisible() {
    cursorVisible_ = !cursorVisible_;
    if (host_)
        host_->ShowSystemCursor(cursorVisible_);
    if (cursorVisible_) {
        // Back on the platform's cursor, the host gets an empty image so that the two are not
        // shown together.
        engineCursor_ = CursorImage();
        if (host_)
            host_->SetCursorImage(engineCursor_);
    }
    return cursorVisible_;
}

bool MouseInput::SyncCursorVisible(bool platformCursor) {
    return platformCursor == cursorVisible_ ? cursorVisible_ : ToggleCursorVisible();
}

int32_t MouseInput::GetCursorOffset() const {
    return cursorVisible_ ? kSystemCursorOffset : engineCursor_.frameWidth;
}

MouseInput& MouseInput::Program() {
    return CurrentShellScreens().Mouse();
}

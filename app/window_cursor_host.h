// The interface's cursor over the game's window: a dragged window keeps the
// mouse in the rectangle that holds it on the screen, and the platform's
// cursor is shown or hidden.
#pragma once

#include "ui/mouse_input.h"

namespace plat {
class Window;
}

class WindowCursorHost : public CursorHost {
public:
    explicit WindowCursorHost(plat::Window& window) : window_(window) {}

    // The platform's arrow stays: the game switches no cursor shapes.
    void SetStockCursor(StockCursor) override {}
    void ShowSystemCursor(bool show) override;
    // The engine draws no cursor image of its own.
    void SetCursorImage(const CursorImage&) override {}
    CursorImage CursorImageOf(int32_t n) override;
    void ClipCursor(const UiRect* rect) override;

private:
    plat::Window& window_;
};

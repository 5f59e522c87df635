#include "app/window_cursor_host.h"

#include "engine/graphic_sets.h"
#include "platform/video/window.h"

void WindowCursorHost::ShowSystemCursor(bool show) {
    window_.ShowSystemCursor(show);
}

CursorImage WindowCursorHost::CursorImageOf(int32_t n) {
    return GraphicSets::GetCursor(n);
}

void WindowCursorHost::ClipCursor(const UiRect* rect) {
    if (!rect) {
        window_.ClipCursor(nullptr);
        return;
    }
    // An empty rectangle (a window larger than the screen) cannot hold the
    // mouse: it is left free.
    if (rect->right <= rect->left || rect->bottom <= rect->top) {
        window_.ClipCursor(nullptr);
        return;
    }
    const plat::DeviceRect device{rect->left, rect->top, rect->right, rect->bottom};
    window_.ClipCursor(&device);
}

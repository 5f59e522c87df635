/*
 * Loads and opens the layout before the base class's entry step runs.
 */
#include "frontend/layout_screen.h"

#include "frontend/screen_widgets.h"

bool LayoutScreen::Enter() {
    OpenLayout(layout_);
    return Screen::Enter();
}

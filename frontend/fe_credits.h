// The credits of the main menu: pages of the table "FE_Credits" (row 0
// the heading, rows 1 and up a text and a picture each), one after another
// every three seconds, from the first again after the last.
#pragma once

#include "frontend/layout_screen.h"

#include <cstdint>

class HandlerRegistry;
class UifControl;

inline constexpr uint32_t kCreditsPageMs = 3000;

// The paging: the page shown (0 before the first) and when it was turned.
struct CreditsPaging {
    int32_t page = 0;
    uint32_t turnedAt = 0;
    bool started = false;

    void Start() { *this = {}; }
    // The page to show at the moment now, or 0 when the shown one stays:
    // page 1 at once, then the next every kCreditsPageMs, after the last
    // page (pageRows rows, row 0 the heading) page 1 again. With no page
    // rows there is nothing to show.
    int32_t Turn(uint32_t now, int32_t pageRows);
};

class FE_Credits : public LayoutScreen {
public:
    FE_Credits() : LayoutScreen("FE_Credits") {}
    // Turns the page when it is due.
    bool Step() override;

    // The layout's handlers, bound to the open screen: "Init" shows the
    // heading (widget 1), the first page on the next step; "Cancel" goes
    // back to the menu.
    void ShowHeading(UifControl* control);
    void ReturnToMenu(UifControl* control);

private:
    CreditsPaging paging_;
};

void RegisterCreditsHandlers(HandlerRegistry& registry);

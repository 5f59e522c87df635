// The other-construction dialog ("UIF_ConstructAircraftsShipsAndMore.uif"):
// harbours on page 0 and the air stations of three vehicle types on pages
// 1 to 3. Its buttons choose a station for the station tool, or the
// demolition of the player's own stations of the page's kind; Okay pays
// for what was placed, Undo and Cancel take it back.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>

class UifControl;

// The value of the demolition button.
inline constexpr int32_t kDemolishValue = 4000;

inline constexpr int32_t kOtherConstructionPages = 4;
// The dialog's page and each page's chosen station, remembered across its
// openings (CurrentInGameScreensState()).
struct OtherConstructionMemory {
    int32_t page = 0;
    std::array<int32_t, kOtherConstructionPages> selection = {-1, -1, -1, -1};
};

// The Station rows of a page (up to four, in row order): water stations on
// page 0, air stations for vehicle types 16, 15 and 14 on pages 1 to 3,
// those of the current year; -1 for an empty button.
std::array<int32_t, 4> OtherConstructionRows(int32_t page);

// Demolishes the station at the cell when it is of the page's kind and
// the current player's own: posts the demolition. Always false (nothing is
// recorded for undo).
bool DemolishStationOfPage(int32_t page, int32_t x, int32_t y);

class UIF_ConstructAircraftsShipsAndMore : public InGameWindow {
public:
    UIF_ConstructAircraftsShipsAndMore();
    ~UIF_ConstructAircraftsShipsAndMore() override;
    bool Step() override;
    void OnMouseMove(const void* event) override;
    void OnMouseUp(const void* event) override;

    // The page the pre-menu chose (0 to 3).
    static int32_t& Page();

    // "Init": places the dialog, shows the page's stations with their prices
    // and chooses the first.
    void ShowPageStations(UifControl* control);
    // "Selected": the clicked button's station (or demolition) becomes the
    // tool; a button unchecked chooses none.
    void TakeChosenStation(UifControl* control);
    // "Okay": pays for what was placed, when the company can.
    void PayForPlacedStations(UifControl* control);
    // "Cancel": takes back all that was placed; Escape (no widget) also
    // closes the dialog.
    void TakeBackPlacedStations(UifControl* control);
    // "Undo": takes back the newest placed station.
    void TakeBackNewestStation(UifControl* control);

private:
    // Okay follows the money; Demolish only while nothing is pending, Undo,
    // Okay and Cancel only while something is.
    void RefreshPendingButtons(bool force);

    // Whether the pending work was empty when the buttons were last set
    // (-1 for never).
    int32_t shownEmpty_ = -1;
};

// Registers the dialog's handlers and window.
void InstallOtherConstruction();

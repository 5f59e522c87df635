// The company information window ("UIF_PlayerInfo"): one button per
// company, the local one first, and for the chosen company its names, its
// money, its purchase price and a column of yearly figures. Another company
// may be bought outright once enough years have passed and the price can
// be paid.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>
#include <string>

class Dialog;
class Player;
class UifControl;
class View;

// A company's emblem shown in a view at its own size (shrunk to fit),
// looked up again only when the company's emblem or colour changes: the
// company information window's large one, and the control bar's.
class CompanyEmblemView {
public:
    void Show(View* view, const Player* company);

private:
    int32_t number_ = -1;
    int32_t colour_ = -1;
    std::string name_;
};

// The company slots of buttons 1 to 4 (-1 for none) and the chosen button
// (0 to 3).
struct PlayerInfoSlotState {
    std::array<int32_t, 4> slots{-1, -1, -1, -1};
    int32_t selected = -1;
};

// The slots of the buttons for a local company in `current`: the local one
// first, then the others in turn after it.
std::array<int32_t, 4> PlayerInfoButtonSlots(uint32_t current);

class UIF_PlayerInfo : public InGameWindow {
public:
    UIF_PlayerInfo() : InGameWindow("UIF_PlayerInfo") {}
    bool Step() override;

    // The layout's handlers, bound to the open window: "Init" gives the
    // buttons their companies, "Selected" takes the pressed one,
    // "BuyPlayer" buys the chosen company.
    void ListCompanies(UifControl* control);
    void TakeChosenCompany(UifControl* control);
    void BuyChosenCompany(UifControl* control);
    // "Close" and "Cancel": closes this window, wherever it stands, and lets
    // go the panel entry that opened it.
    void CloseAndReleasePanelButton(UifControl* control);

    const PlayerInfoSlotState& Slots() const { return slots_; }
    // The price of the last purchase check.
    int64_t PurchasePrice() const { return purchasePrice_; }

private:
    // The company the chosen button shows; null when it is gone.
    const Player* ShownCompany() const;
    void DisableEmptyButtons(Dialog* dialog) const;

    PlayerInfoSlotState slots_;
    int64_t purchasePrice_ = 0;
    CompanyEmblemView emblem_;
};

/*
 * Runs the game options and the minimap options windows, both of which edit a copy. Init fills
 * working_ from the settings in force and sets the boxes, each box's handler writes its state back
 * into working_, and only Okay carries the copy into the kept settings, the running game or the
 * minimap. Cancel closes without doing so. Handlers that apply or close first look for the dialog
 * and do nothing when it is not open.
 */
#include "ingame/game_options.h"

#include "data/generated/interface_tables.h"
#include "gameloop/game.h"
#include "gameloop/session.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/additional_options.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ui/dialog_manager.h"
#include "ui/dialog_widgets.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "world/data_text.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/world_map.h"

namespace {

constexpr const char* kOptions = "UIF_Options.uif";
constexpr const char* kMinimap = "UIF_Minimap.uif";

Dialog* Find(const char* layout) {
    return DialogManager::Program().FindDialog(layout);
}

bool Checked(const char* layout, int32_t n) {
    return IsChecked(Find(layout), n);
}

std::string OptionsText(int32_t row) {
    return ScreenText<UIF_OptionsTable>(row);
}

std::string MinimapText(int32_t row) {
    return ScreenText<UIF_MinimapTable>(row);
}

} // namespace

GameOptionSettings& GameOptions() {
    return CurrentInGameScreensState().options;
}

void UIF_Options::ShowSettings(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kOptions);
    if (!dialog)
        return;
    GameOptionSettings& s = GameOptions();
    // The autosave, the seasons and the re-buying of vehicles are the
    // running game's own.
    if (Game* game = InGameGame()) {
        // The kept settings are refreshed from the running game first, so the boxes show what is
        // in force there. A season setting other than 1 counts as 0.
        s.autosave = game->Autosave().enabled ? 1 : 0;
        s.seasons = InterfaceStateOf(game->GetWorld()).SeasonSetting() == 1 ? 1 : 0;
        s.reBuy = RulesOf(game->GetWorld()).ReBuy;
    }
    // The order is that of the Option enum, which the box numbers follow: entry 2, the seasons, is
    // box 3. Seasons and clouds are wider numbers and are reduced to 0 or 1, because a box is
    // checked only for exactly 1.
    working_ = {s.newsPopups, s.autosave, uint8_t(s.seasons != 0), uint8_t(s.clouds != 0), s.reBuy};
    for (int32_t i = 0; i < 5; ++i)
        SetButtonChecked(dialog, i + 1, working_[size_t(i)] == 1);
    // In a network game re-buying is the same for every player, and the
    // host sets it.
    if (Game* game = InGameGame(); game && game->Session().IsNetworkGame() && !game->Session().IsHost())
        if (Button* box = dialog->GetControlAs<Button>(5))
            box->Disable();
    // Row 4 is passed over: widgets 6 to 9 take rows 0 to 3 and widget 10 takes row 5.
    const int32_t rows[] = {0, 1, 2, 3, 5};
    for (int32_t i = 0; i < 5; ++i)
        SetTextWidget(dialog, 6 + i, OptionsText(rows[i]));
}

template <UIF_Options::Option option>
void UIF_Options::TakeOptionBox(UifControl*) {
    working_[option] = Checked(kOptions, int32_t(option) + 1);
}
// The template's body is in a .cpp, so each option is instantiated here for handlers bound
// elsewhere; a new option needs its own line.
template void UIF_Options::TakeOptionBox<UIF_Options::kNewsPopups>(UifControl*);
template void UIF_Options::TakeOptionBox<UIF_Options::kAutosave>(UifControl*);
template void UIF_Options::TakeOptionBox<UIF_Options::kSeasons>(UifControl*);
template void UIF_Options::TakeOptionBox<UIF_Options::kClouds>(UifControl*);
template void UIF_Options::TakeOptionBox<UIF_Options::kReBuy>(UifControl*);

void UIF_Options::ApplyAndClose(UifControl*) {
    if (!Find(kOptions))
        return;
    // Closing deletes this window: its copy is read first.
    const std::array<uint8_t, 5> optionsCopy = working_;
    CloseWindowAndOptionsMenu(*this);
    GameOptionSettings& s = GameOptions();
    s.clouds = optionsCopy[3];
    s.newsPopups = optionsCopy[0];
    s.reBuy = optionsCopy[4];
    s.autosave = optionsCopy[1];
    if (Game* game = InGameGame()) {
        game->Autosave().enabled = s.autosave != 0;
        // A rule of the game: a command changes it, in a network game for
        // every player at once in the same tick.
        const bool mayChange = !game->Session().IsNetworkGame() || game->Session().IsHost();
        // Compared with the game's rule and not with s.reBuy, which already holds the new choice.
        // Without a change no command is posted.
        if (mayChange && RulesOf(game->GetWorld()).ReBuy != s.reBuy)
            game->Post(SetVehicleReBuyCommand(s.reBuy));
    }
    // This comparison has to come before the assignment below, which would make both sides equal
    // and skip the redraw.
    if (s.seasons != optionsCopy[2])
        MapViewOf(InGameWorld()).RequestFullRedraw();
    s.seasons = optionsCopy[2];
    // The map view draws the seasons by the game's setting, which its saves
    // keep.
    if (Game* game = InGameGame())
        InterfaceStateOf(game->GetWorld()).SetSeasonSetting(s.seasons);
}

void UIF_Options::CloseUnchanged(UifControl*) {
    if (Find(kOptions))
        CloseWindowAndOptionsMenu(*this);
}

void UIF_Minimap::ShowSettings(UifControl*) {
    Dialog* dialog = Find(kMinimap);
    if (!dialog)
        return;
    PlaceInGameWindow(kMinimap);
    const InterfaceState& ui = InterfaceStateOf(InGameWorld());
    working_.small = MiniMapOf(InGameWorld()).smallSize;
    for (uint32_t p = 0; p < 4; ++p)
        working_.filters[p] = ui.OwnerFlag(p) ? 1u : 0u;
    // Button 1 stands for the small size, button 2 for the other; checking one is followed by
    // clearing its group.
    if (Button* radio = dialog->GetControlAs<Button>(working_.small == 1 ? 1 : 2)) {
        radio->CheckQuiet();
        dialog->UncheckRadioGroup(radio);
    }
    for (uint32_t p = 0; p < 4; ++p)
        SetButtonChecked(dialog, int32_t(3 + p), working_.filters[p] == 1);
    // Starts at 1, so the first slot's box is left enabled. A slot without a player gets its box
    // cleared and disabled: slot 2 is box 5.
    for (uint32_t p = 1; p < 4; ++p) {
        if (GetPlayer(InGameWorld(), p))
            continue;
        if (Button* box = dialog->GetControlAs<Button>(int32_t(3 + p))) {
            box->Uncheck();
            box->Disable();
        }
    }
    SetTextWidget(dialog, 7, MinimapText(0));
    SetTextWidget(dialog, 8, MinimapText(1));
    // Each box filters the company of its slot (in a network game the
    // player's own may be another than the first) and is named after it.
    for (uint32_t p = 0; p < 4; ++p)
        if (const Player* player = GetPlayer(InGameWorld(), p))
            SetTextWidget(dialog, int32_t(9 + p), player->GetCompanyName());
}

void UIF_Minimap::TakeSizeChoice(UifControl*) {
    if (Checked(kMinimap, 1))
        working_.small = 1;
    else if (Checked(kMinimap, 2))
        working_.small = 0;
}

template <uint32_t slot>
void UIF_Minimap::TakeCompanyFilterBox(UifControl*) {
    working_.filters[slot] = Checked(kMinimap, int32_t(3 + slot));
}
template void UIF_Minimap::TakeCompanyFilterBox<0>(UifControl*);
template void UIF_Minimap::TakeCompanyFilterBox<1>(UifControl*);
template void UIF_Minimap::TakeCompanyFilterBox<2>(UifControl*);
template void UIF_Minimap::TakeCompanyFilterBox<3>(UifControl*);

void UIF_Minimap::ApplyAndClose(UifControl*) {
    if (!Find(kMinimap))
        return;
    InterfaceState& ui = InterfaceStateOf(InGameWorld());
    bool changed = false;
    for (uint32_t p = 0; p < 4; ++p) {
        // Compared as zero or not zero, before the flag is overwritten on the next line; one
        // differing slot is enough to set changed.
        changed |= (ui.OwnerFlag(p) != 0) != (working_.filters[p] != 0);
        ui.SetOwnerFlag(p, working_.filters[p]);
    }
    // SwitchMiniMapSize takes no size, so it is called only when the present one differs from the
    // choice.
    if (MiniMapOf(InGameWorld()).smallSize != working_.small)
        SwitchMiniMapSize();
    if (changed) {
        MiniMap& miniMap = MiniMapOf(InGameWorld());
        miniMap.Reset();
        miniMap.InvalidateAll();
    }
    // Closing deletes the window and working_ with it, so it comes after the last use of the copy.
    CloseWindowAndOptionsMenu(*this);
}

void UIF_Minimap::CloseUnchanged(UifControl*) {
    if (Find(kMinimap))
        CloseWindowAndOptionsMenu(*this);
}

/*
 * Drives the bar at the bottom of the game screen: button handlers change the speed, the map view
 * or the display switches, and the buttons are then checked again from that state. Refresh is the
 * one place that turns state into checked buttons, with a mask choosing which are read. The
 * per-frame update writes the texts and compares the speed with the one last shown, so changes
 * made elsewhere reach the bar too. The free functions let screens and tools call on the bar
 * without holding it, and those that find it through ShownControlBar do nothing or return empty
 * when there is none.
 */
#include "ingame/control_bar.h"

#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/session.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/mission_dialogs.h"
#include "ingame/player_info.h"
#include "ingame/tool_icons.h"
#include "ui/dialog_manager.h"
#include "ui/dialog_widgets.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "ui/widgets/user_view.h"
#include "view/map_view_state.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/player.h"

#include <array>

namespace {

constexpr const char* kBarLayout = "ControlBar.uif";
constexpr int32_t kBarBottomGap = 58;
constexpr std::array<const char*, 2> kMiniMapLayouts = {"MiniMap_S_Dlg.uif", "MiniMap_L_Dlg.uif"};

// Looked up by layout name on each call and null while the dialog is not open, so callers test the
// result before touching widgets.
Dialog* Bar() {
    return DialogManager::Program().FindDialog(kBarLayout);
}

bool NetworkGame(Game& game) {
    return game.Session().IsNetworkGame();
}

// The speed the bar shows: in a network game the host's, which its time
// records carry to every player.
float ShownSpeed(Game& game) {
    return NetworkGame(game) ? game.Session().Carrier().SpeedFactor() : game.Clock().GetSpeed();
}

// In a network game only the host sets the speed, for every player.
void ApplySpeed(Game& game, float speed) {
    // Nothing here checks who is host. ApplyPressedSpeed turns other players away before it calls
    // this.
    if (NetworkGame(game))
        game.Session().Carrier().SetHostSpeed(speed);
    else
        game.Clock().SetSpeed(speed);
}

// Either size of the minimap window counts as open, as the bar has a single button for both.
bool MiniMapOpen() {
    for (const char* layout : kMiniMapLayouts) {
        if (DialogManager::Program().FindDialog(layout))
            return true;
    }
    return false;
}

// Two overloads are needed because the switches differ in width and a reference binds only to its
// exact type: showLoadIcons is a uint8_t, showSigns a uint32_t. Any nonzero value turns to 0.
void Toggle(uint8_t& flag) {
    flag = flag ? 0 : 1;
}

void Toggle(uint32_t& flag) {
    flag = flag ? 0 : 1;
}

} // namespace

DisplayToggles& GetDisplayToggles() {
    // The player's for the program's run, kept by the shell's in-game stack
    // across the games' screens: a game entered anew shows what the last one
    // did.
    return ScreenStack::InGame().Kept<DisplayToggles>();
}

// Null both when no in-game state is held and when that state has no bar yet. Fetch it anew for
// each use, since MakeControlBar destroys the bar an older pointer refers to.
ControlBar* ShownControlBar() {
    const InGameScreensState* state = HeldInGameScreensState();
    return state ? state->controlBar.get() : nullptr;
}

// Replacing the bar drops its status text and remembered speed. The new one starts with a shown
// speed of -1, which no running or paused clock matches, so its first update with a game sets the
// speed buttons.
void MakeControlBar() {
    CurrentInGameScreensState().controlBar = std::make_unique<ControlBar>();
}

void RefreshControlBar(uint8_t mask) {
    if (ControlBar* bar = ShownControlBar())
        bar->Refresh(mask);
}

void UpdateControlBar() {
    if (ControlBar* bar = ShownControlBar())
        bar->ShowMoneyDateAndStatus();
}

void SetStatusLine(std::string text) {
    if (ControlBar* bar = ShownControlBar())
        bar->SetStatusText(std::move(text));
}

void ClearStatusLine() {
    if (ControlBar* bar = ShownControlBar())
        bar->ClearStatusText();
}

std::string StatusLine() {
    const ControlBar* bar = ShownControlBar();
    return bar ? bar->StatusText() : std::string();
}

// Each button covers a range up to and including its own speed: 0.5 shows button 5, 1.5 shows
// button 6, 3 shows button 7, and anything above 4 shows button 8. Only exactly 0 shows Pause.
int32_t SpeedButtonFor(float f) {
    if (f == 0.0f)
        return kBarPause;
    if (f <= 1.0f)
        return kBarSpeed1;
    if (f <= 2.0f)
        return kBarSpeed1 + 1;
    if (f <= 4.0f)
        return kBarSpeed1 + 2;
    return kBarSpeed8;
}

// Repeated from a pause this gives 1, 2, 4 and 8, then stays at 8, the same speeds that the
// buttons set.
float FasterSpeed(float f) {
    if (f < 1.0f)
        return 1.0f;
    if (f < 8.0f)
        return f * 2.0f;
    return 8.0f;
}

void SetConstructionCostPreview(float cost) {
    CurrentInGameScreensState().construction->costPreview = cost;
}

// Without in-game state this reads 0, the same as a cleared preview.
float GetConstructionCostPreview() {
    const InGameScreensState* state = HeldInGameScreensState();
    return state ? state->construction->costPreview : 0.0f;
}

std::string ControlBar::Text(int32_t row) {
    return ScreenText<ControlBarTable>(row);
}

void ControlBar::PlaceAtBottom() {
    DialogManager& manager = DialogManager::Program();
    manager.MoveDialog(kBarLayout, 0, manager.GetUiScreenRect().Height() - kBarBottomGap);
}

// Changes no game state, so a handler must change the state first and call this afterwards with
// the matching bit.
void ControlBar::Refresh(uint8_t mask) {
    Dialog* dialog = Bar();
    if (!dialog)
        return;
    if (mask & kRefreshSpeed) {
        Game* game = InGameGame();
        // Remembering the speed here is what keeps the per-frame update from refreshing again
        // until it changes. Without a game the bar shows normal speed, button 5.
        shownSpeed_ = game ? ShownSpeed(*game) : 1.0f;
        const int32_t chosen = SpeedButtonFor(shownSpeed_);
        // Checks one button of the five and unchecks the others, whatever the press left behind.
        for (int32_t n = kBarPause; n <= kBarSpeed8; ++n)
            SetButtonChecked(dialog, n, n == chosen);
    }
    const MapViewState& view = MapViewOf(InGameWorld());
    const DisplayToggles& toggles = GetDisplayToggles();
    if (mask & kRefreshTrees)
        SetButtonChecked(dialog, kBarTrees, view.showTrees != 0);
    if (mask & kRefreshBuildings)
        SetButtonChecked(dialog, kBarBuildings, view.showBuildings != 0);
    if (mask & kRefreshSigns)
        SetButtonChecked(dialog, kBarSigns, toggles.showSigns != 0);
    if (mask & kRefreshLoadIcons)
        SetButtonChecked(dialog, kBarLoadIcons, toggles.showLoadIcons != 0);
    if (mask & kRefreshPlayerIcons)
        SetButtonChecked(dialog, kBarPlayerIcons, toggles.showPlayerIcons != 0);
    // The company colours are the game's view's, as its saves keep them.
    if (mask & kRefreshPlayerColour)
        SetButtonChecked(dialog, kBarPlayerColour, view.colourShown[0] != 0);
    if (mask & kRefreshMiniMap)
        SetButtonChecked(dialog, kBarMiniMap, MiniMapOpen());
}

void ControlBar::ExitGame(UifControl*) {
    // The game is kept before the screen closes, and a refusal leaves the player in the game. With
    // no game there is nothing to keep and the screen closes at once.
    if (Game* game = InGameGame(); game != nullptr && !KeepGameForExit(*game))
        return;
    ScreenStack::Application().CloseTopScreen();
}

// The pressed button is found by its checked state, not by the argument, which goes unused. The
// early exits that follow call Refresh to put back the check mark that the press moved.
void ControlBar::ApplyPressedSpeed(UifControl*) {
    Dialog* dialog = Bar();
    Game* game = InGameGame();
    if (!dialog || !game)
        return;
    int32_t pressed = -1;
    for (int32_t n = kBarPause; n <= kBarSpeed8; ++n) {
        if (Button* button = ButtonOf(dialog, n); button && button->IsChecked()) {
            pressed = n;
            break;
        }
    }
    if (pressed < 0)
        return;
    // A mission window holds the clock still: the bar shows it so again.
    if (ClockPausedByDialog()) {
        Refresh(kRefreshSpeed);
        return;
    }
    if (NetworkGame(*game) && !game->Session().IsHost()) {
        // The host's speed stays shown.
        Refresh(kRefreshSpeed);
        return;
    }
    if (pressed == kBarPause) {
        // Pause works as a switch on the current speed. Running at 4, a press remembers 4 and sets
        // 0; the next press finds 0 and sets 4 again. With nothing remembered the game resumes at
        // 1.
        const float speed = ShownSpeed(*game);
        if (speed > 0.0f) {
            rememberedSpeed_ = speed;
            ApplySpeed(*game, 0.0f);
        } else {
            ApplySpeed(*game, rememberedSpeed_ > 0.0f ? rememberedSpeed_ : 1.0f);
        }
        Refresh(kRefreshSpeed);
        return;
    }
    // Button 5 skips the loop and gives 1; button 7 runs it twice, 1 to 2 to 4. Pressing one of
    // these while paused also ends the pause.
    float speed = 1.0f;
    for (int32_t k = kBarSpeed1; k < pressed; ++k)
        speed = FasterSpeed(speed);
    ApplySpeed(*game, speed);
    Refresh(kRefreshSpeed);
}

// The viewport's own zoom commands, as the wheel and the keys give them:
// they keep the point under the mouse, draw the view again and take the
// pictures of the new level.
void ControlBar::ZoomIn(UifControl*) {
    Viewport::Zoom(0);
}

void ControlBar::ZoomOut(UifControl*) {
    Viewport::Zoom(1);
}

void ControlBar::ToggleTrees(UifControl*) {
    MapViewState& view = MapViewOf(InGameWorld());
    Toggle(view.showTrees);
    // The flag alone does not ask for new drawing, so the view is told that its objects must be
    // drawn again.
    view.RequestObjectRedraw();
    Refresh(kRefreshTrees);
}

void ControlBar::ToggleBuildings(UifControl*) {
    MapViewState& view = MapViewOf(InGameWorld());
    Toggle(view.showBuildings);
    view.RequestObjectRedraw();
    Refresh(kRefreshBuildings);
}

void ControlBar::ToggleSigns(UifControl*) {
    Toggle(GetDisplayToggles().showSigns);
    Refresh(kRefreshSigns);
}

void ControlBar::ToggleLoadIcons(UifControl*) {
    Toggle(GetDisplayToggles().showLoadIcons);
    Refresh(kRefreshLoadIcons);
}

void ControlBar::TogglePlayerIcons(UifControl*) {
    Toggle(GetDisplayToggles().showPlayerIcons);
    Refresh(kRefreshPlayerIcons);
}

// The first colour entry decides for all of them, so a mixed state becomes uniform: if entry 0 is
// hidden and entry 3 shown, a press shows every one. The choice is also stored in the display
// toggles, which outlive the game, while the button reads the view.
void ControlBar::TogglePlayerColours(UifControl*) {
    DisplayToggles& toggles = GetDisplayToggles();
    MapViewState& view = MapViewOf(InGameWorld());
    toggles.showPlayerColour = view.colourShown[0] != 0 ? 0 : 1;
    for (uint32_t p = 0; p < kPlayerColourCount; ++p)
        view.SetPlayerColourShown(p, toggles.showPlayerColour != 0);
    view.RequestPartialRedraw();
    Refresh(kRefreshPlayerColour);
}

void ControlBar::ToggleMiniMap(UifControl*) {
    ToggleMiniMapDialog();
}

void ControlBar::PlaceAndShowButtons(UifControl*) {
    Dialog* dialog = Bar();
    if (!dialog)
        return;
    PlaceAtBottom();
    // Starts after the money, date and status texts, and skips controls that are not buttons.
    for (int32_t n = kBarPause; n < dialog->GetControlCount(); ++n)
        if (Button* button = ButtonOf(dialog, n))
            ToolIcons::Show(button, ToolIcons::Bar(n));
    // The zoom buttons repeat while held.
    for (int32_t n : {int32_t(kBarZoomIn), int32_t(kBarZoomOut)}) {
        if (Button* button = ButtonOf(dialog, n)) {
            button->SetRepeatDelay(250);
            button->SetRepeatInterval(125);
        }
    }
    Refresh(kRefreshAll);
}

void ControlBar::ShowMoneyDateAndStatus(UifControl*) {
    Dialog* dialog = Bar();
    if (!dialog)
        return;
    // The text is written every frame from the stored string, so it stays until a tool sets
    // another or clears it.
    SetTextWidget(dialog, kBarStatus, statusText_);
    if (GameClock* clock = GetGameClock(InGameWorld())) {
        const GameDate date = clock->GetDate();
        // The clock counts months from 0, so January is passed as 1. The pattern receives day,
        // month and year in this order.
        const uint64_t args[] = {date.day, uint64_t(date.month) + 1, date.year};
        SetTextWidget(dialog, kBarDate, FillNumberPattern(Text(0), args));
    }
    const Player* player = GetCurrentPlayer(InGameWorld());
    SetTextWidget(dialog, kBarMoney, FormatAmount(player ? player->GetMoney() : 0));
    // The company's emblem in its colour.
    emblem_.Show(dialog->GetControlAs<View>(kBarEmblem), player);
    // The speed may change beside the bar: the keys (P, + and -), a window
    // that holds the clock, a network game's host. The bar follows; a pause
    // made so is ended by its Pause button at the speed it stopped.
    if (Game* game = InGameGame(); game && ShownSpeed(*game) != shownSpeed_) {
        // This must run before Refresh, which overwrites the shown speed. If the bar showed 2 and
        // the clock now stands at 0, 2 is remembered for the Pause button. The test for above 0
        // keeps the initial -1 from being remembered.
        if (ShownSpeed(*game) == 0.0f && shownSpeed_ > 0.0f)
            rememberedSpeed_ = shownSpeed_;
        Refresh(kRefreshSpeed);
    }
}

// Handlers run this way receive a null control, so a handler used here must not rely on its
// argument.
void PressControlBar(void (ControlBar::*handler)(UifControl*)) {
    if (ControlBar* bar = ShownControlBar())
        (bar->*handler)(nullptr);
}

namespace {

// The entries name the function that finds the bar, not a bar itself, because this table outlives
// each bar that is made.
const HandlerEntry kControlBarHandlers[] = {
    {"Exit", OnKeptWindow<ShownControlBar, &ControlBar::ExitGame>},
    {"Speed", OnKeptWindow<ShownControlBar, &ControlBar::ApplyPressedSpeed>},
    {"ZoomIn", OnKeptWindow<ShownControlBar, &ControlBar::ZoomIn>},
    {"ZoomOut", OnKeptWindow<ShownControlBar, &ControlBar::ZoomOut>},
    {"ToggleTrees", OnKeptWindow<ShownControlBar, &ControlBar::ToggleTrees>},
    {"ToggleBuildings", OnKeptWindow<ShownControlBar, &ControlBar::ToggleBuildings>},
    {"ToggleSigns", OnKeptWindow<ShownControlBar, &ControlBar::ToggleSigns>},
    {"ToggleLoadIcons", OnKeptWindow<ShownControlBar, &ControlBar::ToggleLoadIcons>},
    {"TogglePlayerIcons", OnKeptWindow<ShownControlBar, &ControlBar::TogglePlayerIcons>},
    {"TogglePlayerColor", OnKeptWindow<ShownControlBar, &ControlBar::TogglePlayerColours>},
    {"ToggleMiniMap", OnKeptWindow<ShownControlBar, &ControlBar::ToggleMiniMap>},
    {"Init", OnKeptWindow<ShownControlBar, &ControlBar::PlaceAndShowButtons>},
    {"Update", OnKeptWindow<ShownControlBar, &ControlBar::ShowMoneyDateAndStatus>},
};

} // namespace

void RegisterControlBarHandlers(HandlerRegistry& registry) {
    registry.RegisterTable("ControlBar", kControlBarHandlers);
}

/*
 * Keeps the minimap dialog in one of two layouts, draws its picture with the main view's outline,
 * and turns the mouse over it into centring or dragging. The size flag on the world's MiniMap
 * picks the layout that most functions look up, while closing and hiding go over both. The window
 * object lives in the in-game screens' state and must exist before its layout loads, because the
 * layout's "Init" handler runs on it. Each frame StepMiniMapWindow first follows a pending request
 * from the interface state, then updates the minimap image, then lets the window read the mouse.
 */
#include "ingame/minimap_window.h"
#include "ingame/in_game_windows.h"

#include "engine/draw_layers.h"
#include "engine/quad_draw.h"
#include "engine/surfaces.h"
#include "engine/viewport.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "platform/clock.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/user_view.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "world/world_map.h"

#include <string>

namespace {

// FindDialog and CloseDialog take these names with the suffix; LoadLayout and OpenDialog take them
// without it.
constexpr const char* kSmall = "MiniMap_S_Dlg.uif";
constexpr const char* kLarge = "MiniMap_L_Dlg.uif";
constexpr int32_t kMinimapWindowPicture = 1;
constexpr int32_t kGate = 2;
// A press held longer than this drags the window instead.
constexpr uint32_t kDragAfterMs = 400;

// Set by the hook and cleared by the step that follows it, or by leaving the game screen.
bool& FollowStatePending() {
    return CurrentInGameScreensState().miniMapFollowPending;
}

bool Small() {
    return MiniMapOf(InGameWorld()).smallSize != 0;
}

const char* CurrentLayout() {
    return Small() ? kSmall : kLarge;
}

EngineRect ToEngine(const UiRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Finds a dialog of the current size only: once the size flag is flipped, the window still open in
// the other size is not found here.
Dialog* OpenWindow() {
    DialogManager& manager = DialogManager::Program();
    return manager.FindDialog(CurrentLayout());
}

// Passes a null dialog on as a null picture, so callers need a single test for both.
User* Picture(Dialog* dialog) {
    return dialog ? dialog->GetControlAs<User>(kMinimapWindowPicture) : nullptr;
}

int32_t Side() {
    return Small() ? MiniMap::kSmallSide : MiniMap::kLargeSide;
}

// The square texture is turned into a diamond by placing its corners at the middles of the
// rectangle's edges. For a rectangle from (0, 0) to (200, 100), texture corner (0, 0) goes to
// (100, 0), (1, 0) to (200, 50), (0, 1) to (0, 50) and (1, 1) to (100, 100). Without a texture the
// diamond is skipped, but the outline is still queued.
void DrawPicture(int32_t layer) {
    User* picture = Picture(OpenWindow());
    if (!picture)
        return;
    const UiRect r = picture->GetLayoutRecord().Rect;
    MiniMap& miniMap = MiniMapOf(InGameWorld());
    const TextureHandle texture = miniMap.Texture(Small());
    const Surface* surface = texture ? Engine::TextureSurface(texture) : nullptr;
    if (surface && Engine::BindAndApply(surface, Engine::SpriteStateBlock(1, 1, 0xFFFFFFFFu))) {
        // Map (0, 0) at the top, (W, 0) right, (0, H) left, (W, H) bottom.
        const float cx = float(r.left + r.right) / 2, cy = float(r.top + r.bottom) / 2;
        const PointF corners[4] = {
            {cx, float(r.top)}, {float(r.right), cy}, {float(r.left), cy}, {cx, float(r.bottom)}};
        const PointF uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        Engine::DrawQuadCorners(corners, uv, 0xFFFFFFFFu);
        Engine::FlushQuads();
    }
    const MapGrid& map = InGameWorld().Map();
    const EngineRect inner = Viewport::GetInnerRect();
    // The corners run top left, top right, bottom left, bottom right, and the cells are handed to
    // MiniMapViewOutline in that same order.
    const ScreenPoint points[4] = {{inner.left, inner.top},
                                   {inner.right, inner.top},
                                   {inner.left, inner.bottom},
                                   {inner.right, inner.bottom}};
    int32_t cellX[4], cellY[4];
    for (int i = 0; i < 4; ++i) {
        const MapCell cell = Viewport::ScreenToCell(points[i]);
        cellX[i] = cell.x;
        cellY[i] = cell.y;
    }
    for (const MiniMapLine& line :
         MiniMapViewOutline(ToEngine(r), int32_t(map.GetWidth()), int32_t(map.GetHeight()), cellX, cellY))
        Engine::QueueLine(layer, 0xFFFFFFFFu, line.x1, line.y1, line.x2, line.y2, 1);
}

// The window goes: its press ends first.
void ForgetMiniMapWindow() {
    // The cursor clip must be released here, since destroying the window object does not do it.
    if (MiniMap_S_Dlg* window = ShownMiniMapWindow())
        window->EndPress();
    CurrentInGameScreensState().miniMap.reset();
}

} // namespace

bool IsMiniMapDialogOpen() {
    DialogManager& manager = DialogManager::Program();
    return manager.FindDialog(kSmall) || manager.FindDialog(kLarge);
}

// Serves both a fresh opening and a change of size. In the second case the dialog of the other
// size is still open, and its rectangle is taken before it closes so that the new one can be
// placed around the same centre.
void OpenMiniMapDialog() {
    DialogManager& manager = DialogManager::Program();
    const bool small = Small();
    const char* name = small ? kSmall : kLarge;
    const char* other = small ? kLarge : kSmall;
    const UiRect screen = manager.GetUiScreenRect();
    bool replacing = false;
    UiRect was;
    if (Dialog* open = manager.FindDialog(other)) {
        was = open->GetRect();
        replacing = true;
    }
    manager.CloseDialog(other);
    // A window already open at the right size stays where it is.
    if (manager.FindDialog(name))
        return;
    // Made before its layout, whose "Init" runs on it; kept from the other
    // size's window it replaces.
    if (!ShownMiniMapWindow())
        CurrentInGameScreensState().miniMap = std::make_unique<MiniMap_S_Dlg>();
    Dialog* dialog = nullptr;
    // Cutting four characters drops the suffix: "MiniMap_S_Dlg.uif" loads as "MiniMap_S_Dlg".
    if (manager.LoadLayout(std::string_view(name).substr(0, std::string_view(name).size() - 4)))
        dialog = manager.FindDialog(name);
    // When the layout does not load, the window object goes too, so ShownMiniMapWindow does not
    // report a window without a dialog.
    if (!dialog) {
        ForgetMiniMapWindow();
        return;
    }
    InterfaceState& ui = InterfaceStateOf(InGameWorld());
    if (!replacing) {
        // A coordinate of -1 means no stored place. The default then hangs near the top right: on
        // a screen 1024 wide the small window starts at x 704 and the large one at 384.
        if (ui.KeepMiniMapPosition() && ui.MiniMapX() != -1 && ui.MiniMapY() != -1)
            dialog->MoveTo(ui.MiniMapX(), ui.MiniMapY());
        else
            dialog->MoveTo(screen.Width() - (small ? 320 : 640), screen.top + 50);
    } else if (small) {
        // The centre stays put as long as the small dialog measures half the large one. A large
        // window at 100 with width 512 gives 100 + 128 = 228 for a small one of 256, and both
        // centres are at 356. Growing again takes half of 256 from 228 and is back at 100.
        dialog->MoveTo(was.left + was.Width() / 4, was.top + was.Height() / 4);
    } else {
        dialog->MoveTo(was.left - was.Width() / 2, was.top - was.Height() / 2);
    }
    manager.OpenDialog(std::string_view(name).substr(0, std::string_view(name).size() - 4));
    ui.SetMiniMapOpen(true);
}

// With no dialog open this still drops the window object, but leaves the interface state as it is.
void CloseMiniMapDialog() {
    if (!IsMiniMapDialogOpen()) {
        ForgetMiniMapWindow();
        return;
    }
    DialogManager& manager = DialogManager::Program();
    InterfaceState& ui = InterfaceStateOf(InGameWorld());
    // Either size is closed: the one open need not be the current size.
    for (const char* layout : {kSmall, kLarge}) {
        if (Dialog* dialog = manager.FindDialog(layout)) {
            // The place is read while the dialog is still open, and only when the player's state
            // asks for it to be kept.
            if (ui.KeepMiniMapPosition()) {
                const UiPoint at = dialog->GetPosition();
                ui.SetMiniMapPosition(at.x, at.y);
            }
            dialog->SetClosing();
            manager.CloseDialog(layout);
        }
    }
    ui.SetMiniMapOpen(false);
    ForgetMiniMapWindow();
}

// Only a dialog of the current size counts as open; in every other case OpenMiniMapDialog opens
// one or replaces the other size.
void ToggleMiniMapDialog() {
    if (DialogManager::Program().FindDialog(CurrentLayout()))
        CloseMiniMapDialog();
    else
        OpenMiniMapDialog();
    RefreshControlBar(kRefreshMiniMap);
}

// The flag is flipped before the reopening, so that OpenMiniMapDialog sees the open dialog as the
// other size and replaces it. The interface state gets the same value, as FollowInterfaceState
// reads the size from there.
void SwitchMiniMapSize() {
    MiniMap& miniMap = MiniMapOf(InGameWorld());
    miniMap.smallSize = miniMap.smallSize ? 0 : 1;
    InterfaceStateOf(InGameWorld()).SetMiniMapSmall(miniMap.smallSize != 0);
    if (IsMiniMapDialogOpen())
        OpenMiniMapDialog();
}

bool CentreViewAtMiniMapPoint(int32_t x, int32_t y) {
    User* picture = Picture(OpenWindow());
    if (!picture)
        return false;
    const MapGrid& map = InGameWorld().Map();
    const int32_t side = Side();
    int32_t tileX = 0, tileY = 0;
    if (!MiniMapPointToTile(ToEngine(picture->GetLayoutRecord().Rect), {0, 0, side, side}, side,
                            int32_t(map.GetWidth()), int32_t(map.GetHeight()), x, y, tileX, tileY))
        return false;
    // Negative tiles are refused before the casts, which would turn -1 into 4294967295.
    if (tileX < 0 || tileY < 0 || !map.InMap(uint32_t(tileX), uint32_t(tileY)))
        return false;
    // CenterOn is given no view, so view 0 is selected first.
    Viewport::Select(0);
    Viewport::CenterOn(tileX, tileY);
    MapViewOf(InGameWorld()).RequestFullRedraw();
    return true;
}

// Unlike CloseMiniMapDialog this writes neither the place nor the open flag.
void HideMiniMapWindow() {
    DialogManager& manager = DialogManager::Program();
    for (const char* layout : {kSmall, kLarge})
        manager.CloseDialog(layout);
    ForgetMiniMapWindow();
}

namespace {

// Opens or closes the window, at the size the interface state holds. An
// open window of the game before goes without storing its place: the
// state's place is the loaded game's.
void FollowInterfaceState() {
    InterfaceState& ui = InterfaceStateOf(InGameWorld());
    const bool open = ui.MiniMapOpen() != 0;
    HideMiniMapWindow();
    // The size must be set before the opening, which picks its layout by it.
    MiniMapOf(InGameWorld()).smallSize = ui.MiniMapSmall() != 0 ? 1 : 0;
    if (open)
        OpenMiniMapDialog();
    // Stores what really happened: if the layout could not be loaded, the state says closed.
    ui.SetMiniMapOpen(open && IsMiniMapDialogOpen());
    RefreshControlBar(kRefreshMiniMap);
}

} // namespace

void InstallMiniMapWindow() {
    // The hook only raises a flag; the dialogs are touched later, from the frame step.
    MiniMapFromStateHook() = [] { FollowStatePending() = true; };
}

void LeaveMiniMapWindow() {
    FollowStatePending() = false;
    CloseMiniMapDialog();
}

void StepMiniMapWindow() {
    if (FollowStatePending() && !IsFrontEndScreenOnTop()) {
        FollowStatePending() = false;
        FollowInterfaceState();
    }
    MiniMapOf(InGameWorld()).Update();
    // The window is looked up after the request was followed, since that may have removed it or
    // made a new one.
    if (MiniMap_S_Dlg* window = ShownMiniMapWindow(); window && !IsFrontEndScreenOnTop())
        window->FollowMouse();
}

// Reads the held state, and answers null when there is none.
MiniMap_S_Dlg* ShownMiniMapWindow() {
    const InGameScreensState* state = HeldInGameScreensState();
    return state ? state->miniMap.get() : nullptr;
}

// A press moves through three stages: pressStart_ is set on the picture, dragging_ follows once it
// has been held long enough, and the release either ends the drag or counts as a click.
void MiniMap_S_Dlg::FollowMouse() {
    Dialog* dialog = OpenWindow();
    User* picture = Picture(dialog);
    if (!picture)
        return;
    DialogManager& manager = DialogManager::Program();
    const MouseInput& mouse = manager.Mouse();
    const UiPoint at = mouse.GetMousePos();
    const UiRect r = picture->GetLayoutRecord().Rect;
    if (mouse.IsLeftButtonDown()) {
        // Zero in pressStart_ means no press, so the lowest bit is forced on: 1000 is kept as
        // 1001. A press begun then is not yet a drag at 1401, a difference of exactly 400, but is
        // one at 1403. The unsigned subtraction also holds when the clock wraps round.
        const uint32_t now = plat::Clock::Millis() | 1u;
        if (pressStart_ == 0 && !dragging_ && r.Contains(at)) {
            pressStart_ = now;
            picture->SetMouseActive(true);
        }
        if (pressStart_ != 0 && !dragging_ && now - pressStart_ > kDragAfterMs) {
            dragging_ = true;
            anchor_ = at;
            ConfineCursorForDrag(dialog, at);
        }
        if (dragging_) {
            // Each frame moves the window by the pointer's step since the last one, so the grabbed
            // point stays under the pointer.
            dialog->MoveBy(at.x - anchor_.x, at.y - anchor_.y);
            anchor_ = at;
        }
        return;
    }
    if (mouse.IsLeftButtonReleased()) {
        // Must be read before EndPress clears it, or the end of a drag would also centre the view.
        const bool wasDrag = dragging_;
        EndPress();
        if (wasDrag || !r.Contains(at))
            return;
        // Points off the picture's diamond lie off the map and move nothing.
        CentreViewAtMiniMapPoint(at.x, at.y);
        return;
    }
    // Reached only with the button neither down nor just released. EndPress then clears whatever
    // press is left, even if its release was not seen here.
    if (manager.IsTabHeld() && r.Contains(at))
        CentreViewAtMiniMapPoint(at.x, at.y);
    EndPress();
}

// Holds the cursor where the window, dragged by the point, stays whole
// inside the work rectangle.
void MiniMap_S_Dlg::ConfineCursorForDrag(Dialog* dialog, UiPoint grab) {
    DialogManager& manager = DialogManager::Program();
    const UiPoint p = dialog->GetPosition();
    const UiRect frame = dialog->GetRect();
    UiRect d = dialog->GetBounds();
    // Without bounds of its own the whole frame must stay inside.
    if (d.IsEmpty())
        d = {0, 0, frame.Width(), frame.Height()};
    const UiPoint g{grab.x - p.x, grab.y - p.y};
    const UiRect& w = manager.GetUiWorkRect();
    // Each side is the work rectangle's edge moved in by the distance from the grabbed point to
    // that side of the window. With a work width of 1000 and a window 200 wide grabbed at 50, the
    // cursor may go from 50 to 850, where the window spans 800 to 1000.
    manager.Mouse().ClipCursor(
        {w.left + g.x - d.left, w.top + g.y - d.top, w.right - (d.right - g.x), w.bottom - (d.bottom - g.y)});
    cursorConfined_ = true;
}

// Can be called at any time and repeatedly: the clip is released only if this window set it, and
// the picture may already be gone.
void MiniMap_S_Dlg::EndPress() {
    pressStart_ = 0;
    dragging_ = false;
    anchor_ = {-1, -1};
    if (cursorConfined_) {
        DialogManager::Program().Mouse().ReleaseCursorClip();
        cursorConfined_ = false;
    }
    if (User* picture = Picture(OpenWindow()))
        picture->SetMouseActive(false);
}

void MiniMap_S_Dlg::HandActivationOn() {
    DialogManager& manager = DialogManager::Program();
    const MouseInput& mouse = manager.Mouse();
    // The frame of the release is left out, because FollowMouse still needs dragging_ to tell a
    // drag from a click.
    if (!mouse.IsLeftButtonDown() && !mouse.IsLeftButtonReleased())
        EndPress();
    if (mouse.IsLeftButtonDown() || IsFrontEndScreenOnTop())
        return;
    // The first open dialog that is neither the control bar nor a minimap is activated, and the
    // search ends there.
    for (Dialog* open : manager.GetOpenDialogs()) {
        const std::string& name = open->GetName();
        if (name != "ControlBar" && name != "MiniMap_S_Dlg" && name != "MiniMap_L_Dlg") {
            manager.OpenDialog(name);
            return;
        }
    }
}

void MiniMap_S_Dlg::HookUpPicture(UifControl*) {
    Dialog* dialog = OpenWindow();
    if (!dialog)
        return;
    if (auto* gate = dialog->GetControlAs<View>(kGate)) {
        gate->SetAlwaysHitTested(true);
        gate->Disable();
        gate->Hide();
    }
    if (User* picture = Picture(dialog))
        picture->SetDrawHandler(DrawPicture);
    // The handler captures nothing and looks the window up on each call, so it does not hold a
    // pointer to a deleted one.
    dialog->SetFrameHandler([] {
        if (MiniMap_S_Dlg* window = ShownMiniMapWindow())
            window->HandActivationOn();
    });
    MiniMap& miniMap = MiniMapOf(InGameWorld());
    if (!miniMap.Painted()) {
        miniMap.InvalidateAll();
        miniMap.Update();
    }
}

void MiniMap_S_Dlg::CloseAndOpenSmallNextTime(UifControl*) {
    // Closing deletes this window: nothing of it is read after.
    CloseMiniMapDialog();
    MiniMapOf(InGameWorld()).smallSize = 1;
    RefreshControlBar(kRefreshMiniMap);
}

namespace {

// One table serves both layouts. Buttons without an effect are listed too, bound to a handler that
// does nothing.
const HandlerEntry kMiniMapWindowHandlers[] = {
    {"Init", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::HookUpPicture>},
    {"SetNewMapOrigin", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"Close", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::CloseAndOpenSmallNextTime>},
    {"ScrollDown", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"ScrollLeft", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"ScrollRight", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"ScrollUp", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"Toggle", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"ZoomIn", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
    {"ZoomOut", OnKeptWindow<ShownMiniMapWindow, &MiniMap_S_Dlg::IgnoreUnusedButton>},
};

} // namespace

void RegisterMiniMapHandlers(HandlerRegistry& registry) {
    registry.RegisterTable("MiniMap_S_Dlg", kMiniMapWindowHandlers);
    registry.RegisterTable("MiniMap_L_Dlg", kMiniMapWindowHandlers);
}

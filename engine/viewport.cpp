/*
 * Holds the state of the map views and converts between map cells and screen pixels on an
 * isometric grid whose tiles are three times as wide as high. The state lives in one module
 * object; conversions, zooming and scrolling act on the current viewport, so Select the right one
 * first. Views move by changing the origin, the screen point where cell (0, 0) projects, after
 * which the map view is asked through the hooks to redraw or scroll its picture. ScrollViewByMouse
 * turns the mouse state into such moves, and ScrollStep serves both the window borders and the
 * arrow keys.
 */
#include "engine/viewport.h"

#include "engine/graphic_sets.h"
#include "engine/screen.h"
#include "engine/view_hooks.h"
#include "platform/clock.h"

#include <array>

namespace {

// Tile sizes are 120 x k / 20 by 40 x k / 20.
constexpr ZoomLevel Level(int32_t k, int32_t step, int32_t scaled, uint32_t colour, float factor) {
    return {120 * k / 20, 40 * k / 20, 0, step, scaled, colour, factor};
}

// Levels run from small to large tiles: 11 gives 66 x 22, 20 gives 120 x 40 (index 7) and 40 gives
// 240 x 80. The heights are all even, so halving them in the projections loses nothing.
constexpr std::array<ZoomLevel, kZoomLevelCount> kZoomLevels = {
    Level(11, 44, 1, 0x40FFFFFF, 0.5f), Level(12, 44, 1, 0x30FFFFFF, 0.6f),
    Level(14, 43, 1, 0x30FFFFFF, 0.7f), Level(15, 43, 1, 0x20FFFFFF, 0.75f),
    Level(16, 42, 1, 0x20FFFFFF, 0.8f), Level(17, 42, 1, 0x10FFFFFF, 0.85f),
    Level(18, 41, 1, 0x10FFFFFF, 0.9f), Level(20, 41, 0, 0, 1.0f),
    Level(22, 40, 1, 0, 1.0f),          Level(25, 39, 1, 0, 1.0f),
    Level(27, 38, 1, 0, 1.0f),          Level(30, 37, 1, 0, 1.0f),
    Level(33, 36, 1, 0, 1.0f),          Level(36, 35, 1, 0, 1.0f),
    Level(40, 34, 1, 0, 1.0f),
};

// The time a border scroll takes to reach full speed.
constexpr uint32_t kScrollRampMs = 1500;

// Derives every size from the level's tile height, so a zoom also overwrites whatever SetBlockSize
// stored. The level indexes the table directly and must already be in range. Height 22 gives tiles
// 66 wide, blocks of 264 x 88 and a scale of 0.55.
void SetLevelSizes(Viewport& vp, int32_t level) {
    vp.zoomLevel = level;
    vp.tileHeight = kZoomLevels[size_t(level)].tileHeight;
    vp.tileWidth = vp.tileHeight * 3;
    vp.blockWidth = vp.tileWidth * 4;
    vp.blockHeight = vp.tileHeight * 4;
    vp.zoomScale = float(vp.tileHeight) / 40.0f;
}

struct ViewModule {
    ViewModule() {
        for (Viewport& vp : viewports)
            SetLevelSizes(vp, kNativeZoomLevel);
    }

    std::array<Viewport, kViewportCount> viewports{};
    int32_t current = 0;
    int32_t activeCount = 0;
    EngineRect screenRect;
    MapCell cursorCell;
    int32_t baseBlockWidth = 480, baseBlockHeight = 160;
    int32_t rampState = 0; // 0 idle, 1 ramping, 2 full speed
    uint32_t rampStart = 0;
    // Set by an immediate ScrollStep and consumed by the next ScrollViewByMouse, which then does
    // nothing else.
    bool skipBorderScroll = false;
    bool dragActive = false;
    // The mouse position at the last drag step, not where the drag began.
    ScreenPoint dragAnchor;
};

ViewModule& TheViewModule() {
    static ViewModule module;
    return module;
}

Viewport& Current() {
    ViewModule& m = TheViewModule();
    return m.viewports[size_t(m.current)];
}

// Right and bottom edges are exclusive.
bool InRect(const EngineRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

ScreenPoint RectCentre(const EngineRect& r) {
    return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

// Whether a move of the origin by (dx, dy) may happen, given the map cell
// under the view centre: always while that cell is on the map; otherwise only
// moves that bring it back.
bool MoveAllowed(MapCell c, int32_t dx, int32_t dy) {
    const ViewHooks& hooks = GetViewHooks();
    const int32_t w = hooks.mapWidth();
    const int32_t h = hooks.mapHeight();
    if (c.x >= 0 && c.x < w && c.y >= 0 && c.y < h)
        return true;
    // Moving the origin right lowers the centre cell's x and raises its y, so it is refused once x
    // is below 0 or y has reached h. The other tests follow the same pattern: with the centre at
    // (-1, 5) on a 256 x 256 map, only moves with dx <= 0 and dy <= 0 pass.
    if (dx > 0 && !(c.x >= 0 && c.y < h))
        return false;
    if (dx < 0 && !(c.y >= 0 && c.x < w))
        return false;
    if (dy > 0 && !(c.x >= 0 && c.y >= 0))
        return false;
    if (dy < 0 && !(c.x < w && c.y < h))
        return false;
    return true;
}

MapCell CentreCell() {
    const Viewport& vp = Current();
    return ScreenToMap({vp.originX, vp.originY}, RectCentre(vp.rect), vp.tileHeight);
}

} // namespace

const ZoomLevel& GetZoomLevelEntry(int32_t level) {
    if (level < 0 || level >= kZoomLevelCount)
        level = kNativeZoomLevel;
    return kZoomLevels[size_t(level)];
}

// Clamps n instead of failing, and may return a viewport that is not active.
Viewport& Viewport::Get(int32_t n) {
    if (n < 0)
        n = 0;
    if (n >= kViewportCount)
        n = kViewportCount - 1;
    return TheViewModule().viewports[size_t(n)];
}

int32_t Viewport::GetCurrent() {
    return TheViewModule().current;
}

int32_t Viewport::GetActiveCount() {
    return TheViewModule().activeCount;
}

bool Viewport::IsActive(int32_t n) {
    return n >= 0 && n < kViewportCount && TheViewModule().viewports[size_t(n)].active != 0;
}

void Viewport::SetActive(int32_t n, bool active, const EngineRect* rect) {
    if (n < 0 || n >= kViewportCount)
        return;
    ViewModule& m = TheViewModule();
    Viewport& vp = m.viewports[size_t(n)];
    // The count changes only when the state really flips, so repeated calls keep it equal to the
    // number of active viewports.
    if (active && !vp.active) {
        vp.active = 1;
        ++m.activeCount;
    } else if (!active && vp.active) {
        vp.active = 0;
        --m.activeCount;
        GetViewHooks().requestFullRedraw();
    }
    // Applies even when the active state did not change. The origin goes to the middle of the
    // width, 50 pixels below the top: a rectangle from (0, 0) to (800, 600) gives (400, 50).
    if (rect) {
        vp.rect = *rect;
        vp.originX = rect->left + (rect->right - rect->left) / 2;
        vp.originY = rect->top + 50;
    }
}

// Ignores inactive viewports, leaving the current one and the clip rectangle as they were.
void Viewport::Select(int32_t n) {
    if (!IsActive(n))
        return;
    TheViewModule().current = n;
    Engine::SetClipRect(&TheViewModule().viewports[size_t(n)].rect);
}

// Assigns a fresh module in place, so references from Get stay valid but see reset values. The
// view hooks are stored elsewhere and survive.
void Viewport::ResetAll() {
    TheViewModule() = ViewModule();
}

EngineRect Viewport::GetRect() {
    return Current().rect;
}

EngineRect Viewport::GetInnerRect() {
    EngineRect r = Current().rect;
    r.bottom -= 32;
    return r;
}

// Changes viewport 0 whichever one is current, and leaves its origin alone.
void Viewport::SetMainRect(const EngineRect& rect) {
    TheViewModule().viewports[0].rect = rect;
}

void Viewport::GetTileSize(int32_t& w, int32_t& h) {
    w = Current().tileWidth;
    h = Current().tileHeight;
}

void Viewport::GetBlockSize(int32_t& w, int32_t& h) {
    w = Current().blockWidth;
    h = Current().blockHeight;
}

void Viewport::SetBlockSize(int32_t w, int32_t h) {
    Current().blockWidth = w;
    Current().blockHeight = h;
}

ScreenPoint Viewport::GetOrigin() {
    return {Current().originX, Current().originY};
}

bool Viewport::SetOrigin(ScreenPoint origin) {
    Current().originX = origin.x;
    Current().originY = origin.y;
    return true;
}

int32_t Viewport::GetZoomLevel() {
    return Current().zoomLevel;
}

float Viewport::GetZoomScale() {
    return Current().zoomScale;
}

// Integer division drops the fraction: 10 at tile height 22 gives 5.
int32_t Viewport::ScaleByZoom(int32_t n) {
    return n * Current().tileHeight / 40;
}

int32_t Viewport::GetZoomScaledFlag() {
    return GetZoomLevelEntry(Current().zoomLevel).scaled;
}

int32_t Viewport::GetZoomGraphicsVariant() {
    return GetZoomLevelEntry(Current().zoomLevel).graphicsVariant;
}

float Viewport::GetZoomVolume() {
    return GetZoomLevelEntry(Current().zoomLevel).factor;
}

// Gives the top corner of the cell's diamond. Cell (3, 1) at tile height 40 with origin (400, 50)
// lands at 2 * 120 / 2 + 400 = 520 and 4 * 40 / 2 + 50 = 130.
ScreenPoint Viewport::ProjectWithOrigin(ScreenPoint origin, MapCell cell, int32_t tileHeight) {
    return {((cell.x - cell.y) * 3 * tileHeight) / 2 + origin.x,
            ((cell.x + cell.y) * tileHeight) / 2 + origin.y};
}

// The left edge is the projected top corner itself; TileBounds starts half a tile further left.
EngineRect Viewport::CellRect(int32_t x, int32_t y) {
    const Viewport& vp = Current();
    EngineRect r;
    r.left = ((x - y) * vp.tileWidth) / 2 + vp.originX;
    r.top = ((x + y) * vp.tileHeight) / 2 + vp.originY;
    r.right = r.left + vp.tileWidth;
    r.bottom = r.top + vp.tileHeight;
    return r;
}

// The box around the cell's diamond, whose top corner is at the middle of the upper edge. With
// origin (400, 50) and 120 x 40 tiles, cell (0, 0) spans 340 to 460 and 50 to 90.
EngineRect Viewport::TileBounds(int32_t x, int32_t y) {
    const Viewport& vp = Current();
    EngineRect r;
    r.left = ((x - y) * vp.tileWidth) / 2 - vp.tileWidth / 2 + vp.originX;
    r.top = ((x + y) * vp.tileHeight) / 2 + vp.originY;
    r.right = r.left + vp.tileWidth;
    r.bottom = r.top + vp.tileHeight;
    return r;
}

ScreenPoint Viewport::GetTileAnchor(int32_t x, int32_t y) {
    EngineRect r = TileBounds(x, y);
    return {r.left, r.bottom};
}

MapCell Viewport::ScreenToCell(ScreenPoint point) {
    const Viewport& vp = Current();
    return ScreenToMap({vp.originX, vp.originY}, point, vp.tileHeight);
}

MapCell Viewport::PointToCell(int32_t px, int32_t py) {
    const Viewport& vp = Current();
    if (vp.tileWidth == 0)
        return {kNoCell, kNoCell};
    // Tripling the vertical distance puts it on the same scale as the horizontal one, since tiles
    // are three times as wide as high.
    const int32_t c = (py - vp.originY) * 3;
    const int32_t dx = px - vp.originX;
    MapCell cell{(c + dx) / vp.tileWidth, (c - dx) / vp.tileWidth};
    // Division truncates towards zero, so negative sums are lowered by one; otherwise -30 / 120
    // would count as cell 0, which lies on the other side of the edge.
    if (c + dx < 0)
        --cell.x;
    if (c - dx < 0)
        --cell.y;
    return cell;
}

void Viewport::SetZoomLevel(int32_t level) {
    // The unsigned comparison catches negative levels too.
    if (uint32_t(level) >= uint32_t(kZoomLevelCount))
        level = 9;
    SetLevelSizes(Current(), level);
}

// Works only while the mouse is inside the current viewport. At either end of the range, commands
// 0 and 1 return true without a redraw; an unknown command returns false.
bool Viewport::Zoom(int32_t command) {
    const ViewHooks& hooks = GetViewHooks();
    Viewport& vp = Current();
    int32_t mx = 0, my = 0;
    hooks.mousePosition(mx, my);
    if (!InRect(vp.rect, mx, my))
        return false;
    int32_t level = vp.zoomLevel;
    switch (command) {
    case 0:
        if (level >= kZoomLevelCount - 1)
            return true;
        ++level;
        break;
    case 1:
        if (level <= 0)
            return true;
        --level;
        break;
    case 2:
        level = hooks.hasSecondWindowObject() ? kZoomLevelCount - 1 : kNativeZoomLevel;
        break;
    case 3:
        level = 0;
        break;
    case 4:
        level = kZoomLevelCount - 1;
        break;
    default:
        return false;
    }
    const int32_t newHeight = kZoomLevels[size_t(level)].tileHeight;
    const MapCell under = ScreenToMap({vp.originX, vp.originY}, {mx, my}, vp.tileHeight);
    ScreenPoint fixed{mx, my};
    // With the mouse off the map, the zoom holds the cursor cell's screen point still instead of
    // the mouse position.
    if (!(under.x >= 0 && under.x < hooks.mapWidth() && under.y >= 0 && under.y < hooks.mapHeight())) {
        const MapCell cell = GetCursorCell();
        fixed = MapToScreen(cell.x, cell.y);
    }
    // Only the level is stored here. ZoomAround still needs the old tile height to scale the
    // origin, and then reads this level to set the new sizes.
    vp.zoomLevel = level;
    ZoomAround(fixed, newHeight);
    hooks.requestFullRedraw();
    GraphicSets::ApplyZoom();
    return true;
}

void Viewport::ZoomAround(ScreenPoint fixed, int32_t newTileHeight) {
    Viewport& vp = Current();
    const int32_t oldHeight = vp.tileHeight;
    if (oldHeight == 0) {
        vp.originX = kNoCell;
        vp.originY = kNoCell;
    } else {
        // Scales the distance from the fixed point to the origin by the height ratio, so the map
        // under that point stays put. With the point at x 500, origin 400 and heights 40 to 44,
        // the origin becomes 500 - 100 * 44 / 40 = 390.
        vp.originX = fixed.x - (fixed.x - vp.originX) * newTileHeight / oldHeight;
        vp.originY = fixed.y - (fixed.y - vp.originY) * newTileHeight / oldHeight;
    }
    SetZoomLevel(vp.zoomLevel);

    // Pull the view centre back onto the map.
    const ViewHooks& hooks = GetViewHooks();
    const int32_t w = hooks.mapWidth();
    const int32_t h = hooks.mapHeight();
    const int32_t th = vp.tileHeight;
    const MapCell c = CentreCell();
    // The four corrections use the centre cell found before any of them, so those for x and y add
    // up. A centre x of -2 at tile height 40 shifts the origin by (-80, -40).
    if (c.x < 0) {
        vp.originX += c.x * th;
        vp.originY += c.x * th / 2;
    }
    if (c.x > w) {
        const int32_t d = (c.x - w) * th;
        vp.originX += d;
        vp.originY += d / 2;
    }
    if (c.y > h) {
        const int32_t d = (c.y - h) * th;
        vp.originX -= d;
        vp.originY += d / 2;
    }
    if (c.y < 0) {
        const int32_t d = c.y * th;
        vp.originX -= d;
        vp.originY += d / 2;
    }
}

bool Viewport::ScrollStep(uint32_t direction, bool immediate) {
    if (direction > 7)
        return false;
    ViewModule& m = TheViewModule();
    const int32_t s = GetZoomLevelEntry(Current().zoomLevel).scrollStep;
    const int32_t half = s / 2;
    // These are origin moves, so the view travels the opposite way: 0 up, 1 down, 2 left, 3 right,
    // then up-left, up-right, down-left and down-right.
    const ScreenPoint steps[8] = {{0, s},    {0, -s},    {s, 0},     {-s, 0},
                                  {s, half}, {-s, half}, {s, -half}, {-s, -half}};
    int32_t dx = steps[direction].x;
    int32_t dy = steps[direction].y;
    m.skipBorderScroll = immediate;
    if (!immediate) {
        float factor = 1.0f;
        const uint32_t now = plat::Clock::Millis();
        // The first step of a ramp has factor 0 and moves nothing. After 750 ms a step of 41
        // becomes 20. ScrollViewByMouse resets the state once no border is touched.
        if (m.rampState == 0) {
            m.rampStart = now;
            m.rampState = 1;
            factor = 0.0f;
        } else if (m.rampState == 1) {
            factor = float(now - m.rampStart) / float(kScrollRampMs);
            if (factor >= 1.0f) {
                m.rampState = 2;
                factor = 1.0f;
            }
        }
        dx = int32_t(float(dx) * factor);
        dy = int32_t(float(dy) * factor);
    }
    // A refused move still returns true; false means only a bad direction.
    if (!MoveAllowed(CentreCell(), dx, dy))
        return true;
    const ScreenPoint origin = GetOrigin();
    SetOrigin({origin.x + dx, origin.y + dy});
    // Passes the same offset as the origin move, so the kept picture and the projection stay in
    // step.
    GetViewHooks().requestScroll(dx, dy);
    return true;
}

// Shifts the origin without the MoveAllowed test, so the target cell may lie off the map.
void Viewport::CenterOn(int32_t x, int32_t y) {
    Viewport& vp = Current();
    const ScreenPoint p = MapToScreen(x, y);
    vp.originX += (vp.rect.right - vp.rect.left) / 2 - p.x;
    vp.originY += (vp.rect.bottom - vp.rect.top) / 2 - p.y;
    GetViewHooks().requestFullRedraw();
}

void Viewport::SetCursorCell(int32_t x, int32_t y) {
    TheViewModule().cursorCell = {x, y};
}

MapCell Viewport::GetCursorCell() {
    return TheViewModule().cursorCell;
}

void Viewport::ClearCursorCell() {
    TheViewModule().cursorCell = {0, 0};
}

ScreenPoint MapToScreen(int32_t x, int32_t y) {
    const Viewport& vp = Current();
    return Viewport::ProjectWithOrigin({vp.originX, vp.originY}, {x, y}, vp.tileHeight);
}

// The inverse of ProjectWithOrigin. Point (520, 130) with origin (400, 50) and height 40 gives a =
// 80 and b = 160, so the cell is (240 / 80, 80 / 80) = (3, 1). A zero height yields kNoCell in
// both coordinates.
MapCell ScreenToMap(ScreenPoint origin, ScreenPoint point, int32_t tileHeight) {
    if (tileHeight == 0)
        return {kNoCell, kNoCell};
    const int32_t a = (2 * (point.x - origin.x)) / 3;
    const int32_t b = 2 * (point.y - origin.y);
    MapCell cell{(b + a) / (2 * tileHeight), (b - a) / (2 * tileHeight)};
    if (b + a < 0)
        --cell.x;
    if (b - a < 0)
        --cell.y;
    return cell;
}

void ScrollViewByMouse() {
    ViewModule& m = TheViewModule();
    const ViewHooks& hooks = GetViewHooks();
    if (m.skipBorderScroll) {
        m.skipBorderScroll = false;
        return;
    }
    const bool fullScreen = (Engine::State().mode.fullScreen & 1) != 0;
    const int32_t b = fullScreen ? 1 : 12;
    const int32_t margin = fullScreen ? 0 : 6;
    int32_t x = 0, y = 0;
    hooks.cursorPosition(x, y);
    int32_t mouseX = 0, mouseY = 0;
    hooks.mousePosition(mouseX, mouseY);

    if (hooks.isRightButtonReleased()) {
        // Runs from the highest number down, so where viewports overlap the higher one is
        // selected. The border and drag steps below then use the new current viewport.
        for (int32_t n = kViewportCount - 1; n >= 0; --n) {
            const Viewport& vp = m.viewports[size_t(n)];
            if (vp.active && InRect(vp.rect, mouseX, mouseY)) {
                Viewport::Select(n);
                break;
            }
        }
    }

    const EngineRect r = Current().rect;
    if (!InRect(r, x, y) || hooks.isFrontEndScreenOnTop()) {
        m.rampState = 0;
        hooks.setMouseCursorShape(9);
        return;
    }

    struct Border {
        bool hit;
        uint32_t direction;
        int32_t shape;
    };
    // Corners come first because their points can also match an edge, and the first hit wins. In a
    // window 800 x 600 at (0, 0), x <= 12 with y <= 12 is a corner, while the left edge alone
    // needs x <= 6.
    const Border borders[] = {
        {x <= r.left + b && y <= r.top + b, 4, 5},
        {x <= r.left + b && y >= r.bottom - b - 1, 6, 7},
        {x >= r.right - b - 1 && y <= r.top + b, 5, 6},
        {x >= r.right - b - 1 && y >= r.bottom - b - 1, 7, 8},
        {x <= r.left + margin, 2, 3},
        {y <= r.top + margin, 0, 1},
        {x >= r.right - margin - 1, 3, 4},
        {y >= r.bottom - margin - 1, 1, 2},
    };
    for (const Border& border : borders) {
        if (border.hit) {
            Viewport::ScrollStep(border.direction, false);
            hooks.setMouseCursorShape(border.shape);
            return;
        }
    }

    m.rampState = 0;
    if (hooks.hasTopScreen())
        hooks.setMouseCursorShape(9);
    if (hooks.isMouseOverDialog()) {
        hooks.setMouseCursorShape(9);
        return;
    }
    if (!hooks.isRightButtonDown()) {
        m.dragActive = false;
        return;
    }
    if (hooks.hasSecondWindowObject())
        return;
    // The first call with the button down only records the anchor, so the view does not jump.
    if (!m.dragActive) {
        m.dragAnchor = {mouseX, mouseY};
        m.dragActive = true;
        return;
    }
    const int32_t dx = mouseX - m.dragAnchor.x;
    const int32_t dy = mouseY - m.dragAnchor.y;
    // Updated before the test below, so movement that is refused does not pile up and get applied
    // later.
    m.dragAnchor = {mouseX, mouseY};
    if ((dx == 0 && dy == 0) || !MoveAllowed(CentreCell(), dx, dy))
        return;
    const ScreenPoint origin = Viewport::GetOrigin();
    Viewport::SetOrigin({origin.x + dx, origin.y + dy});
    hooks.requestScroll(dx, dy);
}

// The pressed key picks the main direction and a held key across it makes a diagonal: up with left
// held gives 4. If both cross keys are held, the one tested first wins. Other pressed values give
// -1.
int32_t ArrowKeyScrollDirection(uint8_t pressed, uint8_t held) {
    switch (pressed) {
    case kArrowDown:
        return held & kArrowLeft ? 6 : held & kArrowRight ? 7 : 1;
    case kArrowLeft:
        return held & kArrowUp ? 4 : held & kArrowDown ? 6 : 2;
    case kArrowRight:
        return held & kArrowUp ? 5 : held & kArrowDown ? 7 : 3;
    case kArrowUp:
        return held & kArrowLeft ? 4 : held & kArrowRight ? 5 : 0;
    default:
        return -1;
    }
}

bool ScrollByArrowKey(uint8_t pressed, uint8_t held) {
    const int32_t direction = ArrowKeyScrollDirection(pressed, held);
    // The sign is checked before the cast. Immediate steps skip the speed ramp and hold off the
    // next border scroll.
    return direction >= 0 && Viewport::ScrollStep(uint32_t(direction), true);
}

void SetScreenRect(const EngineRect& rect) {
    TheViewModule().screenRect = rect;
}

EngineRect GetScreenRect() {
    return TheViewModule().screenRect;
}

void GetBaseTileSize(int32_t& w, int32_t& h) {
    w = kBaseTileWidth;
    h = kBaseTileHeight;
}

void GetBaseBlockSize(int32_t& w, int32_t& h) {
    w = TheViewModule().baseBlockWidth;
    h = TheViewModule().baseBlockHeight;
}

// Zooming does not touch this size; it recomputes only the viewport's own block size.
void SetBaseBlockSize(int32_t w, int32_t h) {
    TheViewModule().baseBlockWidth = w;
    TheViewModule().baseBlockHeight = h;
}

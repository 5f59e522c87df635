/*
 * Measures time from timestamps, sets the clip, and moves pixels between two surfaces: the back
 * buffer, which is drawn to, and the spare one, which keeps a picture for reuse. SaveBackBuffer
 * and SaveBackBufferRects copy from the first to the second; ScrollScreen shifts the spare and
 * copies it back, so whatever was drawn since the last save is lost where the kept picture lands.
 * Coordinates count from the screen's top-left corner, so margins are negative or lie past its
 * size. Saves, fills, clears and scrolls flush waiting quads first to keep the drawing order.
 */
#include "engine/screen.h"

#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/quad_draw.h"
#include "engine/state_blocks.h"
#include "engine/surfaces.h"
#include "platform/clock.h"
#include "platform/input_time.h"
#include "platform/render_device.h"

#include <algorithm>
#include <cmath>

namespace {

plat::DeviceRect ToDevice(const EngineRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

namespace Engine {

// ElapsedTime multiplies by the factor stored in the state here: 2,500,000 ticks become 2500
// microseconds.
double CalibrateTimer(double* factor) {
    *factor = 0.001;
    State().microsPerTick = *factor;
    return *factor;
}

uint64_t ReadTimestamp() {
    return plat::Clock::Timestamp();
}

// The unsigned difference is read as signed, so stamps given in the wrong order yield a negative
// time and not a huge one. The result is rounded to the nearest microsecond: 1600 ticks give 2.
int64_t ElapsedTime(uint64_t later, uint64_t earlier) {
    return std::llround(double(int64_t(later - earlier)) * State().microsPerTick);
}

ProfileScope BeginProfileScope(uint32_t* accumulator) {
    return {accumulator, ReadTimestamp()};
}

// Adds to the total, so several scopes can share one accumulator; the 32-bit sum wraps after a
// little over 71 minutes. A null accumulator measures nothing.
void EndProfileScope(const ProfileScope& scope) {
    if (scope.accumulator)
        *scope.accumulator += uint32_t(ElapsedTime(ReadTimestamp(), scope.start));
}

void NoteInput() {
    plat::NoteInput(ReadTimestamp());
}

uint64_t TimeSinceInput() {
    // A run on the fake clock (headless, an input script) is idle by it.
    if (plat::Clock::IsFake())
        return plat::MillisSinceInput();
    int64_t us = ElapsedTime(ReadTimestamp(), plat::LastInputTimestamp());
    // A stamp that is not in the past counts as input just now. The division drops the fraction:
    // 1999 microseconds are 1 millisecond.
    return us > 0 ? uint64_t(us) / 1000 : 0;
}

// The origin is where the screen's corner lies inside the picture, so the picture starts at minus
// the origin. With an 800 x 600 screen, margins of 64 and the origin at (64, 64) this is {-64,
// -64, 864, 664}; at (0, 64) the left margin is used up and the right one is 128 wide. Without a
// device it is the screen alone.
EngineRect PictureRect() {
    const EngineState& s = State();
    const int32_t W = s.mode.width, H = s.mode.height;
    if (!s.device)
        return {0, 0, W, H};
    const int32_t m = s.device->PictureMargin();
    const plat::DevicePoint o = s.device->ScreenOrigin();
    return {-o.x, -o.y, W + 2 * m - o.x, H + 2 * m - o.y};
}

bool SetPictureMargin(int32_t margin) {
    EngineState& s = State();
    if (!s.device || !s.device->SetPictureMargin(margin))
        return false;
    // The clip in the state and the one in the device are reset together so that they agree.
    s.clip = {0, 0, s.mode.width, s.mode.height};
    return s.device->SetClip(ToDevice(s.clip));
}

bool CentreScreen() {
    EngineState& s = State();
    if (!s.device)
        return false;
    const int32_t m = s.device->PictureMargin();
    if (s.device->ScreenOrigin() == plat::DevicePoint{m, m})
        return true;
    // Waiting quads belong to the old origin, so they are drawn before it moves.
    FlushQuads();
    return s.device->SetScreenOrigin({m, m}) && s.device->SetClip(ToDevice(s.clip));
}

bool SetClipRect(const EngineRect* r) {
    EngineState& s = State();
    // The screen, or a rectangle cut to the whole picture (the map view
    // draws its margins too).
    int32_t x = 0, y = 0, w = s.mode.width, h = s.mode.height;
    if (r) {
        const EngineRect p = PictureRect();
        x = r->left, y = r->top;
        // A rectangle whose right lies before its left counts as empty, not as a negative width.
        w = std::max(0, r->right - r->left);
        h = std::max(0, r->bottom - r->top);
        x = x >= p.right ? p.right - 1 : std::max(x, p.left);
        y = y >= p.bottom ? p.bottom - 1 : std::max(y, p.top);
        if (x + w > p.right)
            w = p.right - x;
        if (y + h > p.bottom)
            h = p.bottom - y;
    }
    // Quads queued so far must still be drawn under the old clip.
    FlushQuads();
    s.clip = {x, y, x + w, y + h};
    if (s.device && !s.device->SetClip(ToDevice(s.clip))) {
        ReportError(EngineResult::kFail, 7414);
        return false;
    }
    return true;
}

// Right and bottom are exclusive, so a rectangle that only touches an edge of the clip is not
// visible.
bool IsRectVisible(const EngineRect& r) {
    const EngineRect& c = State().clip;
    return r.bottom > c.top && r.right > c.left && r.top < c.bottom && r.left < c.right;
}

// Both rejections come before the first change, so on false the point and the source are as the
// caller passed them.
bool ClipToScreen(PointI32& p, EngineRect& s) {
    const EngineState& st = State();
    const int32_t W = st.mode.width, H = st.mode.height;
    if (s.right < 1 || s.bottom < 1 || s.left >= W || s.top >= H || p.x >= W || p.y >= H)
        return false;
    if (p.x <= -(s.right - s.left) || p.y <= -(s.bottom - s.top))
        return false;
    // What sticks out on the left is skipped in the source too: x = -10 with a source from 0 to 50
    // becomes x = 0 with 10 to 50. This goes before the cut on the right, which needs the width
    // that is left.
    if (p.x < 0) {
        s.left -= p.x;
        p.x = 0;
    }
    if (p.y < 0) {
        s.top -= p.y;
        p.y = 0;
    }
    if (p.x + (s.right - s.left) > W)
        s.right = s.left + (W - p.x);
    if (p.y + (s.bottom - s.top) > H)
        s.bottom = s.top + (H - p.y);
    return true;
}

bool CopyFrontToBack() {
    // The back buffer always holds the last picture: nothing to copy back.
    return true;
}

bool SaveBackBuffer() {
    EngineState& s = State();
    if (!s.device || !s.started)
        return false;
    const EngineRect whole = PictureRect();
    return SaveBackBufferRects(&whole, 1);
}

bool SaveBackBufferRects(const EngineRect* rects, int32_t count) {
    EngineState& s = State();
    if (!s.device || !s.started)
        return false;
    // Quads still waiting would be missing from the saved picture.
    FlushQuads();
    End2D();
    const EngineRect p = PictureRect();
    plat::DeviceRect keep = ToDevice(s.clip);
    // Margins are saved too, so the clip is opened to the whole picture for the copies and put
    // back after them, whether they worked or not.
    s.device->SetClip(ToDevice(p));
    bool ok = true;
    // A null list copies nothing and succeeds. The copy stands before "&& ok" so that one failure
    // does not skip the remaining rectangles.
    for (int32_t i = 0; i < count && rects; ++i) {
        const plat::DeviceRect r{std::max(rects[i].left, p.left), std::max(rects[i].top, p.top),
                                 std::min(rects[i].right, p.right), std::min(rects[i].bottom, p.bottom)};
        if (r.left < r.right && r.top < r.bottom)
            ok = s.device->Copy(plat::RenderTarget::Spare, {r.left, r.top}, plat::RenderTarget::BackBuffer,
                                r) &&
                 ok;
    }
    s.device->SetClip(keep);
    Begin2D();
    if (!ok)
        return CheckResult(EngineResult::kFail, 8035, nullptr);
    return true;
}

bool ClearTargetRects(const EngineRect* rects, int32_t count) {
    EngineState& s = State();
    if (!s.device)
        return false;
    FlushQuads();
    bool ok = true;
    if (!rects) {
        // All of it, the margins too, whatever the clip.
        const EngineRect p = PictureRect();
        // The device clip is only switched when it differs from the picture.
        const bool clipped = !(s.clip == p);
        ok = (!clipped || s.device->SetClip(ToDevice(p))) &&
             s.device->Fill(plat::RenderTarget::BackBuffer, ToDevice(p), 0xFF000000);
        // The clip is restored first and the result combined after, so a failed fill cannot leave
        // the wide clip behind.
        ok = (!clipped || s.device->SetClip(ToDevice(s.clip))) && ok;
    } else {
        // This branch leaves the device clip alone; ScrollScreen relies on that, having opened it
        // to the whole picture. A count of 0 clears nothing, unlike a null list.
        for (int32_t i = 0; i < count; ++i)
            ok = s.device->Fill(plat::RenderTarget::BackBuffer, ToDevice(rects[i]), 0xFF000000) && ok;
    }
    if (!ok)
        return CheckResult(EngineResult::kFail, 7976, nullptr);
    return true;
}

bool ScrollScreen(int32_t dx, int32_t dy, PointI32* keptShift) {
    EngineState& s = State();
    if (!s.device || !s.started)
        return false;
    FlushQuads();
    // Within the margins the picture stays where it is and the screen shows
    // another part of it; past them the picture moves on that axis, most of
    // the margins then ahead of the screen in the direction it went.
    const int32_t m = s.device->PictureMargin();
    const plat::DevicePoint o = s.device->ScreenOrigin();
    // With margins of 64 an origin from 0 to 128 is kept, one below 0 becomes 96 and one above 128
    // becomes 32. Without margins the result is 0 in every case.
    const auto place = [m](int32_t at) { return at < 0 ? 2 * m - m / 2 : at > 2 * m ? m / 2 : at; };
    // Computed in 64 bits and clamped to just outside the valid range, so that a huge scroll still
    // counts as past the margin without overflowing.
    const int64_t ox = int64_t(o.x) - dx, oy = int64_t(o.y) - dy;
    const plat::DevicePoint shown{place(int32_t(std::clamp<int64_t>(ox, -1, 2 * m + 1))),
                                  place(int32_t(std::clamp<int64_t>(oy, -1, 2 * m + 1)))};
    if (!(shown == o) && !s.device->SetScreenOrigin(shown)) {
        ReportError(EngineResult::kFail, 8120);
        return false;
    }
    // How far the picture moves on the device.
    dx = int32_t(std::clamp<int64_t>(shown.x - ox, INT32_MIN, INT32_MAX));
    // The picture moves by what the origin did not take up. From an origin of 64 with margins of
    // 64, dx = 40 gives origin 24 and no move; dx = 100 wants -36, gets 96 and moves the picture
    // by 132.
    dy = int32_t(std::clamp<int64_t>(shown.y - oy, INT32_MIN, INT32_MAX));
    // Stored before the clamp to the picture's size, so the caller gets the full distance.
    if (keptShift)
        *keptShift = {dx, dy};
    // Read after the origin was set, since its coordinates depend on it.
    const EngineRect p = PictureRect();
    const int32_t W = p.right - p.left, H = p.bottom - p.top;
    // A scroll past the picture's size keeps nothing: the clears cover it.
    dx = std::clamp(dx, -W, W);
    dy = std::clamp(dy, -H, H);
    const bool nothingKept = dx == W || dx == -W || dy == H || dy == -H;
    EngineRect source = p;
    EngineRect clears[2];
    int32_t clearCount = 0;
    EngineRect row = p;
    // The source loses the columns that would leave the picture, and the strip uncovered opposite
    // is cleared. The row for dy is shortened by that strip so that the two do not overlap: in a
    // 100 x 80 picture at (0, 0), dx = 10 and dy = 5 clear {0, 0, 10, 80} and {10, 0, 100, 5}.
    if (dx > 0) {
        source.right = p.right - dx;
        clears[clearCount++] = {p.left, p.top, p.left + dx, p.bottom};
        row.left = p.left + dx;
    } else if (dx < 0) {
        source.left = p.left - dx;
        clears[clearCount++] = {p.right + dx, p.top, p.right, p.bottom};
        row.right = p.right + dx;
    }
    if (dy > 0) {
        source.bottom = p.bottom - dy;
        row.bottom = p.top + dy;
        clears[clearCount++] = row;
    } else if (dy < 0) {
        source.top = p.top - dy;
        row.top = p.bottom + dy;
        clears[clearCount++] = row;
    }
    const plat::DeviceRect whole = ToDevice(p);
    plat::DeviceRect keep = ToDevice(s.clip);
    s.device->SetClip(whole);
    // The kept picture moves with the view (a device may only move where
    // it starts), then what is kept of it is copied in place; before the
    // clears, which meet none of it, so that a device that copies on the
    // processor need not wait for them to be drawn.
    const EngineRect kept{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
    bool ok = nothingKept || (s.device->ScrollSpare(dx, dy) &&
                              s.device->Copy(plat::RenderTarget::BackBuffer, {kept.left, kept.top},
                                             plat::RenderTarget::Spare, ToDevice(kept)));
    // Within the margins the count is 0 and the list is still not null, so nothing is cleared.
    ok = ok && ClearTargetRects(clears, clearCount);
    s.device->SetClip(keep);
    s.targetCleared = true;
    if (!ok) {
        CheckResult(EngineResult::kFail, 8113, nullptr);
        ReportError(EngineResult::kFail, 8120);
        return false;
    }
    return true;
}

bool FillRect(uint32_t colour, const EngineRect& r) {
    EngineState& s = State();
    if (!s.device)
        return false;
    // Quads queued earlier have to end up under the fill, not over it.
    FlushQuads();
    uint32_t argb = FromNativeColour(colour, kFormatDisplayVideo);
    if (!s.device->Fill(plat::RenderTarget::BackBuffer, ToDevice(r), argb))
        return CheckResult(EngineResult::kFail, 9937, nullptr);
    return true;
}

} // namespace Engine

/*
 * Decides when a running ship throws up a splash, and draws that splash while it lasts.
 * EmitShipSpray tests the ship's state, timing and trail, turns its drawn position into an offset
 * free of zoom, and hands a SprayEffect to the world's effects. From then on the effect needs
 * nothing from the ship: SprayAlpha and SprayScale give its look from the elapsed time alone. Two
 * clocks are in play: the gap between splashes is kept in game time, by vehicle id in the world's
 * VehicleDrawState, while a splash ages in real milliseconds.
 */
#include "view/vehicle_spray.h"

#include "data/generated/vehicle_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_types.h"
#include "view/vehicle_drawing.h"

#include <algorithm>
#include <memory>

// Spray is laid over the water by its alpha, which fades it out.
constexpr int32_t kSprayBlend = 1;

uint32_t SprayAlpha(uint32_t elapsed, uint32_t lifetime) {
    if (lifetime == 0 || elapsed >= lifetime)
        return 0;
    const float life = float(lifetime), t = float(elapsed);
    // With a lifetime of 600 the rise ends at 100, the full stretch at 150, and the fall takes the
    // other 450: 50 gives 127, 120 gives 255, 375 gives 127 again.
    const float rise = life / 6.0f, full = life / 4.0f, fall = life - full;
    if (t < rise)
        return uint32_t(255.0f * t / rise);
    if (t <= full)
        return 255;
    // The clamp keeps the difference from going below zero, which could not be converted to an
    // unsigned value.
    return uint32_t(255.0f * (fall - std::min(t - full, fall)) / fall);
}

float SprayScale(uint32_t elapsed, uint32_t lifetime) {
    if (lifetime == 0)
        return 0.2f;
    return 0.2f + 1.5f * float(std::min(elapsed, lifetime)) / float(lifetime);
}

SprayEffect::SprayEffect(uint8_t aKind, int32_t aX, int32_t aY, int32_t aDx, int32_t aDy, uint32_t aLifetime,
                         uint32_t now)
    : kind_(aKind), x_(aX), y_(aY), dx_(aDx), dy_(aDy), lifetime_(aLifetime), start_(now) {}

void SprayEffect::Draw(World&, uint32_t now) {
    imagesDrawn_ = 0;
    // Times are unsigned, so a clock behind start_ would wrap to a huge elapsed time; the second
    // test rules that out before the subtraction below.
    if (Expired(now) || now < start_)
        return;
    const uint32_t elapsed = now - start_;
    const uint32_t alpha = SprayAlpha(elapsed, lifetime_);
    if (alpha == 0)
        return;
    // The fields are shared by all drawing through GraphicSets, so both are set here before the
    // fetch rather than taken as the last user left them.
    GraphicSets::SetFieldA(0);
    GraphicSets::SetFieldB(0);
    const TiledImage* image = SpriteFetch(kSprayPictureKind, kSprayPictureNumber, 0);
    if (!image || image->textures.empty())
        return;
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const float z = Viewport::GetZoomScale();
    // A ship running along the map's x axis sprays half a tile up from the
    // anchor, one along y (or diagonally) a quarter.
    const bool alongX = kind_ == 2 || kind_ == 8;
    const ScreenPoint anchor = Viewport::GetTileAnchor(x_, y_);
    const int32_t cx = anchor.x + tw / 2 + int32_t(float(dx_) * z);
    const int32_t cy = anchor.y - (alongX ? th / 2 : th / 4) + int32_t(float(dy_) * z);
    const float scale = SprayScale(elapsed, lifetime_);
    const int32_t w = int32_t(float(image->zoomedWidth) * scale),
                  h = int32_t(float(image->zoomedHeight) * scale);
    // Right and bottom are built from left and top plus the full size, so an odd width or height
    // loses no pixel to the halving.
    const EngineRect dest{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    const EngineRect sort{4 * x_, 4 * y_, 4 * x_ + 4, 4 * y_ + 4};
    if (Engine::QueueSpriteTinted(1, TextureHandle(image->textures[0]), alpha << 24 | 0x00FFFFFFu, dest, sort,
                                  0, kSprayBlend, 1, 0, 0))
        ++imagesDrawn_;
}

namespace {

// The direction in which the trail's point i was entered from the older point i + 1, index 0 being
// the head; 0 when there is no older point.
uint32_t EntryAt(const TrailRing<TrailPoint>& trail, size_t i) {
    if (i + 1 >= trail.size())
        return 0;
    return DirectionBetween(trail[i + 1].x, trail[i + 1].y, trail[i].x, trail[i].y);
}

} // namespace

bool EmitShipSpray(const Vehicle& v, uint32_t t, int32_t screenX, int32_t screenY, float heading) {
    VehicleDrawState& d = VehicleDrawStateOf(v.GetWorld());
    const int32_t state = v.GetState();
    if (!d.smoke || v.GetConnectionType() != 2 || state == 0 || state == 1 || state == -3)
        return false;
    if (state != kStateMoving && state != kStatePassing)
        return false;
    const VehicleRow* row = v.Row();
    if (!row || row->ShipSprayPosition.RowCount() == 0)
        return false;
    const uint32_t step = v.GetStepTime();
    // A last splash later than t is another game's (a game loaded, an id
    // taken again): it holds nothing back.
    const auto last = d.lastSpray.find(v.GetId());
    // With a step of 1000 and a last splash at 5000, calls before 5500 are refused and 5500
    // passes. The sum is made in 64 bits so that it cannot wrap.
    if (last != d.lastSpray.end() && last->second <= t && uint64_t(last->second) + step / 2 > t)
        return false;
    const auto& trail = v.Trail();
    const uint32_t entry = EntryAt(trail, 0);
    // Comparing with entry 2 needs four trail points; a shorter trail yields 0 there and so gives
    // no spray.
    if (entry == 0 || EntryAt(trail, 2) != entry)
        return false;
    if (v.Block().routeValue == 1)
        return false;
    d.lastSpray[v.GetId()] = t;
    const int32_t r = int32_t(float(row->NrOfRotations) * heading);
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const float scale = constants && constants->ShipScaleFactor > 0.0f ? constants->ShipScaleFactor : 1.0f;
    const float z = Viewport::GetZoomScale();
    const TrailPoint head = trail.front();
    const ScreenPoint anchor = Viewport::GetTileAnchor(head.x, head.y);
    // Dividing by the zoom undoes the scaling of the screen distance, and Draw multiplies it back,
    // so the splash keeps its place when the zoom changes. At zoom 0.5 a ship 20 pixels from the
    // anchor gives 40; a table value of 3 at scale 2 makes it 46, drawn as 23 pixels.
    const auto along = [&](int32_t screen, int32_t at, int32_t column) {
        const float base = z > 0.0f ? float(int32_t(float(screen - at) / z)) : 0.0f;
        return int32_t(base + GetShipSprayPosition(v.GetTypeIndex(), r, column) * scale);
    };
    const int32_t dx = along(screenX, anchor.x, 0), dy = along(screenY, anchor.y, 1);
    AddScreenEffect(v.GetWorld(), std::make_unique<SprayEffect>(v.Block().sideHeading, head.x, head.y, dx, dy,
                                                                step, plat::Clock::Millis()));
    ++d.spraysMade;
    return true;
}

// The spray a ship throws up while it runs straight: a white splash at its
// bow that grows and fades over one step of the ship. Presentation only:
// the effect lives in the world's effect list in real milliseconds, and
// when a ship last sprayed is kept by the drawing, never by the vehicle.
#pragma once

#include "view/screen_effects.h"

#include <cstdint>

class Vehicle;

// The graphic-set kind and number of the splash picture.
inline constexpr int32_t kSprayPictureKind = 7;
inline constexpr int32_t kSprayPictureNumber = 5;

// The alpha (0 to 255) of a splash `elapsed` ms into its lifetime: it rises
// over the first sixth, stays full to the first quarter and falls to 0 at
// the end; 0 after it and for a splash without a lifetime.
uint32_t SprayAlpha(uint32_t elapsed, uint32_t lifetime);
// Its scale: a fifth at the start, growing by one and a half over the
// lifetime.
float SprayScale(uint32_t elapsed, uint32_t lifetime);

class SprayEffect final : public ScreenEffect {
public:
    // A splash on tile (x, y) thrown by a ship moving `kind` (its direction
    // mask), offset (dx, dy) at zoom 1 from the tile's anchor, lasting
    // `lifetime` ms from now.
    SprayEffect(uint8_t aKind, int32_t aX, int32_t aY, int32_t aDx, int32_t aDy, uint32_t aLifetime,
                uint32_t now);
    void Update(World&, uint32_t) override {}
    void Draw(World& world, uint32_t now) override;
    bool IsDone(World&, uint32_t now) const override { return Expired(now); }
    bool Expired(uint32_t now) const { return lifetime_ < now - start_; }
    uint8_t Kind() const { return kind_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Dx() const { return dx_; }
    int32_t Dy() const { return dy_; }
    uint32_t Lifetime() const { return lifetime_; }
    // Images queued by the last Draw.
    uint32_t ImagesDrawn() const { return imagesDrawn_; }

private:
    uint8_t kind_;
    int32_t x_, y_, dx_, dy_;
    uint32_t lifetime_, start_;
    uint32_t imagesDrawn_ = 0;
};

// Whether a ship drawn at game time t throws up spray now, and when it
// does, the splash: while smoke is on, for a ship moving or passing whose
// type has spray positions, at most every half step, running straight
// (the same entry direction two trail points back as at its head) and not
// turned about. `screenX`/`screenY` are where the ship is drawn, `heading`
// its heading (a fraction of a turn). True when a splash was added.
bool EmitShipSpray(const Vehicle& v, uint32_t t, int32_t screenX, int32_t screenY, float heading);

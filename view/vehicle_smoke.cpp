// The engines' smoke: when a puff is due and how grey it is, and the puff
// itself, a screen effect that rises, grows and thins out over its life.
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "view/vehicle_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kSmokeBlendPlain = 1;

} // namespace

SmokeEffect::SmokeEffect(int32_t aType, int32_t aX, int32_t aY, int32_t aDx, int32_t aDy, uint32_t aGrey,
                         uint32_t aLifetime, uint32_t now)
    : type_(aType), x_(aX), y_(aY), dx_(aDx), dy_(aDy), grey_(std::min<uint32_t>(aGrey, 255)),
      lifetime_(std::max<uint32_t>(aLifetime, 1)), start_(now) {}

bool SmokeEffect::LookAt(uint32_t now, SmokeLook& out) const {
    if (now < start_ || Expired(now))
        return false;
    const uint32_t elapsed = now - start_;
    const float part = float(elapsed) / float(lifetime_);
    // Eight pictures a half second, one after the other.
    out.frame = int32_t(std::min<uint32_t>(elapsed % 500 * 8 / 500, 7));
    // Full at first; from a fifth of the life on it thins out to nothing.
    const uint32_t fadeFrom = lifetime_ / 5;
    out.alpha = elapsed <= fadeFrom
                    ? 255u
                    : uint32_t(255.0f * float(lifetime_ - elapsed) / float(lifetime_ - fadeFrom));
    out.scale = 0.25f + part;
    // It rises a screen unit for every sixteenth of its rise rate
    // (lifetime / 676) that has passed: some forty units at the end.
    const float riseRate = float(lifetime_) / 676.0f;
    out.rise = int32_t(float(elapsed) / riseRate / 16.0f);
    return true;
}

void SmokeEffect::Draw(World&, uint32_t now) {
    imagesDrawn_ = 0;
    SmokeLook look;
    if (!LookAt(now, look) || look.alpha == 0)
        return;
    GraphicSets::SetFieldA(0);
    GraphicSets::SetFieldB(look.frame);
    const TiledImage* image = SpriteFetch(kSmokePictureKind, kSmokePictureNumber, type_);
    GraphicSets::SetFieldB(0);
    if (!image || image->textures.empty())
        return;
    const float z = Viewport::GetZoomScale();
    const ScreenPoint anchor = Viewport::GetTileAnchor(x_, y_);
    const int32_t cx = anchor.x + int32_t(float(dx_) * z);
    const int32_t bottom = anchor.y + int32_t(float(dy_ - look.rise) * z);
    const int32_t w = std::max(int32_t(float(image->zoomedWidth) * look.scale), 1),
                  h = std::max(int32_t(float(image->zoomedHeight) * look.scale), 1);
    const EngineRect dest{cx - w / 2, bottom - h, cx - w / 2 + w, bottom};
    const EngineRect sort{4 * x_, 4 * y_, 4 * x_ + 4, 4 * y_ + 4};
    if (Engine::QueueSpriteTinted(2, TextureHandle(image->textures[0]), look.alpha << 24 | grey_ * 0x10101u,
                                  dest, sort, 0, kSmokeBlendPlain, 1, 0, 0))
        ++imagesDrawn_;
}

bool SmokeDue(const SmokeInputs& in) {
    static constexpr float kFactors[8] = {0.25f, 0.29f, 0.2f, 0.25f, 0.2f, 0.25f, 0.25f, 0.25f};
    if (in.kind == 2) {
        if (float(in.lastPuff) + 0.75f * float(in.tileTime) > float(in.now))
            return false;
    } else {
        const uint32_t wait = uint32_t(std::lround(float(in.tileTime) * kFactors[in.direction & 7]));
        if (uint64_t(in.lastPuff) + wait > in.now)
            return false;
    }
    if (in.condition < 90.0f) {
        const int32_t c = in.condition > 0.0f ? int32_t(in.condition) : 0;
        const int32_t p = std::min(c * c / 100, 50);
        if (int32_t(in.random) > p)
            return false;
    }
    switch (in.moveMask) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
    case 12:
        return true;
    default:
        return false;
    }
}

uint32_t SmokeGrey(float condition) {
    const float c = condition > 0.0f ? condition : 0.0f;
    return uint32_t(std::clamp<long>(std::lround(c * c * 0.0255f), 0, 255));
}

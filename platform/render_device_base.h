// What every render device keeps alike: its caps, last error, mode, the
// picture's margin and size, where the screen lies on it, the state and
// the bound textures, and the counters; the accessors and the bookkeeping
// of a state change, a bind and a texture's lock, with the shared checks
// before them. The devices derive from it; nothing here is a virtual call
// of its own.
#pragma once

#include "platform/device_checks.h"
#include "platform/render_device.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace plat {

class RenderDeviceBase : public RenderDevice {
public:
    void SetCaps(const RenderCaps& caps) { caps_ = caps; }
    const RenderState& State() const { return state_; }
    TextureId BoundTexture(int stage) const {
        return stage >= 0 && stage < kTextureStages ? bound_[stage] : kNoTexture;
    }

    const RenderCaps& Caps() const override { return caps_; }
    const std::string& LastError() const override { return lastError_; }
    const VideoMode& Mode() const override { return mode_; }
    int32_t PictureMargin() const override { return margin_; }
    DevicePoint ScreenOrigin() const override { return shown_; }
    const DeviceStats& Stats() const override { return stats_; }
    void ResetStats() override { stats_ = {}; }

protected:
    // What a device keeps of each texture besides its own storage: the view
    // of its pixels, whether it is locked and its colour key.
    struct TextureBase {
        // The texels, zeroed by calloc: a large texture's pages are only
        // mapped where they are written.
        std::unique_ptr<uint8_t, void (*)(void*)> pixels{nullptr, std::free};
        TextureLock view;
        bool locked = false;
        bool keyed = false;
        uint32_t key = 0;

        // Zeroed texels for a texture of this size and format, the view
        // on them; false when the memory cannot be had.
        bool AllocatePixels(int32_t width, int32_t height, PixelFormat format) {
            const int32_t pitch = width * BytesPerPixel(format);
            pixels.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * size_t(height), 1)));
            view = {pixels.get(), width, height, pitch, format};
            return pixels != nullptr;
        }
    };

    // A place or rectangle of the screen where it lies on the picture.
    DevicePoint ToPicture(DevicePoint p) const { return {p.x + shown_.x, p.y + shown_.y}; }
    DeviceRect ToPicture(const DeviceRect& r) const {
        return {r.left + shown_.x, r.top + shown_.y, r.right + shown_.x, r.bottom + shown_.y};
    }

    // Keeps the message as the last error; false, to return at once.
    bool Fail(const std::string& message) {
        lastError_ = message;
        return false;
    }
    // Takes the state after the shared checks, counted.
    bool TakeState(const RenderState& state) {
        if (const char* refused = RefusedState(state))
            return Fail(refused);
        state_ = state;
        ++stats_.stateChanges;
        return true;
    }
    // Binds the texture to the stage after the shared checks, counted;
    // `known` says whether the device holds a texture of that id.
    bool TakeBind(int stage, TextureId id, bool known) {
        if (const char* refused = RefusedStage(stage))
            return Fail(refused);
        if (id != kNoTexture && !known)
            return Fail("BindTexture: unknown texture");
        bound_[stage] = id;
        ++stats_.textureBinds;
        return true;
    }
    // A destroyed texture is bound nowhere.
    void Unbind(TextureId id) {
        for (TextureId& bound : bound_)
            if (bound == id)
                bound = kNoTexture;
    }
    // Marks the device's texture `t` (null when unknown) locked and gives
    // its pixels' view.
    template <typename Texture>
    bool TakeLock(Texture* t, TextureLock& lock) {
        if (t == nullptr)
            return Fail("LockTexture: unknown texture");
        t->locked = true;
        lock = t->view;
        return true;
    }
    // Marks the device's locked texture `t` unlocked; false when it is
    // unknown or not locked.
    template <typename Texture>
    bool TakeUnlock(Texture* t) {
        if (t == nullptr || !t->locked)
            return Fail("UnlockTexture: texture not locked");
        t->locked = false;
        return true;
    }
    // The checks and the clipping a blit of the device's texture `t` (null
    // when unknown) starts with: false with the error without a mode or a
    // texture; else `visible` tells whether anything is left to copy, `at`
    // moved onto the picture and `from` cut to the texture and to `limit`
    // (picture coordinates).
    template <typename Texture>
    bool TakeBlit(const Texture* t, DevicePoint& at, DeviceRect& from, const DeviceRect& limit,
                  bool& visible) {
        if (!hasMode_)
            return Fail("Blit: no mode");
        if (t == nullptr)
            return Fail("Blit: unknown texture");
        at = ToPicture(at);
        visible = ClipCopyRect(at, from, t->view.width, t->view.height, limit);
        return true;
    }
    // The picture's size from the mode and the margin, the screen in its
    // middle.
    void SizePicture() {
        pw_ = mode_.width + 2 * margin_;
        ph_ = mode_.height + 2 * margin_;
        shown_ = {margin_, margin_};
    }

    RenderCaps caps_;
    std::string lastError_;
    VideoMode mode_{};
    bool hasMode_ = false;
    int32_t margin_ = 0;
    int32_t pw_ = 0, ph_ = 0; // the picture's size: the screen and the margins
    DevicePoint shown_{};     // where the screen's top-left corner lies in the picture
    RenderState state_;
    TextureId bound_[kTextureStages] = {};
    DeviceStats stats_;
};

} // namespace plat

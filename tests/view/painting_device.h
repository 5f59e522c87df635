// A stand-in graphics card for pixel-exact comparisons of pictures drawn by
// the view: it hashes, per pixel, every call that reached the pixel.
#pragma once

#include "platform/null_render_device.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A stand-in for the graphics card over the Null device: each pixel of the
// two targets holds a running hash of what reached it (fills, copies, blits,
// and every triangle that holds its centre, by its textures and its
// vertices taken relative to the view's origin). Two pictures with equal
// hashes were drawn with the same calls in the same order at every pixel,
// whichever frame drew each part of them and wherever the view then stood.
// It keeps margins around the screen when asked, as a graphics card may.
class PaintingDevice final : public plat::RenderDevice {
public:
    explicit PaintingDevice(plat::NullRenderDevice& inner) : inner_(inner) {}
    const std::vector<uint64_t>& Back() const { return targets_[0]; }
    // The part of the back buffer the screen shows.
    std::vector<uint64_t> Shown() const;

    const char* Name() const override { return inner_.Name(); }
    const plat::RenderCaps& Caps() const override { return inner_.Caps(); }
    const std::string& LastError() const override { return inner_.LastError(); }
    bool SetMode(const plat::VideoMode& mode) override {
        if (!inner_.SetMode(mode))
            return false;
        MakeTargets();
        return true;
    }
    const plat::VideoMode& Mode() const override { return inner_.Mode(); }
    bool SetPictureMargin(int32_t margin) override {
        if (margin < 0)
            return false;
        margin_ = margin;
        MakeTargets();
        return true;
    }
    int32_t PictureMargin() const override { return margin_; }
    bool SetScreenOrigin(plat::DevicePoint o) override {
        if (o.x < 0 || o.y < 0 || o.x > 2 * margin_ || o.y > 2 * margin_)
            return false;
        // The clip stays where it was on the screen.
        const plat::DeviceRect c = clip_;
        clip_ = {std::clamp(c.left - origin_.x + o.x, 0, w_), std::clamp(c.top - origin_.y + o.y, 0, h_),
                 std::clamp(c.right - origin_.x + o.x, 0, w_), std::clamp(c.bottom - origin_.y + o.y, 0, h_)};
        origin_ = o;
        return true;
    }
    plat::DevicePoint ScreenOrigin() const override { return origin_; }
    plat::TextureId CreateTexture(int32_t w, int32_t h, plat::PixelFormat f) override {
        return inner_.CreateTexture(w, h, f);
    }
    void DestroyTexture(plat::TextureId id) override { inner_.DestroyTexture(id); }
    bool LockTexture(plat::TextureId id, plat::TextureLock& lock) override {
        return inner_.LockTexture(id, lock);
    }
    bool UnlockTexture(plat::TextureId id, const plat::DeviceRect* dirty) override {
        return inner_.UnlockTexture(id, dirty);
    }
    bool SetColorKey(plat::TextureId id, bool on, uint32_t key) override {
        return inner_.SetColorKey(id, on, key);
    }
    const plat::TextureLock* TexturePixels(plat::TextureId id) const override {
        return inner_.TexturePixels(id);
    }
    bool BeginScene() override { return inner_.BeginScene(); }
    bool EndScene() override { return inner_.EndScene(); }
    bool ApplyState(const plat::RenderState& s) override {
        if (!inner_.ApplyState(s))
            return false;
        state_ = s;
        return true;
    }
    bool BindTexture(int stage, plat::TextureId id) override {
        if (stage >= 0 && stage < plat::kTextureStages)
            bound_[size_t(stage)] = id;
        return inner_.BindTexture(stage, id);
    }
    bool SetClip(const plat::DeviceRect& r) override {
        if (!inner_.SetClip(r))
            return false;
        clip_ = {std::clamp(r.left + origin_.x, 0, w_), std::clamp(r.top + origin_.y, 0, h_), 0, 0};
        clip_.right = std::clamp(r.right + origin_.x, clip_.left, w_);
        clip_.bottom = std::clamp(r.bottom + origin_.y, clip_.top, h_);
        return true;
    }
    bool Draw(plat::Primitive prim, const plat::RenderVertex* v, int32_t count, const uint16_t* indices,
              int32_t indexCount) override;
    bool Fill(plat::RenderTarget target, const plat::DeviceRect& r, uint32_t argb) override;
    bool Copy(plat::RenderTarget dst, plat::DevicePoint at, plat::RenderTarget src,
              const plat::DeviceRect& from) override;
    bool Blit(plat::RenderTarget dst, plat::DevicePoint at, plat::TextureId src, const plat::DeviceRect& from,
              bool useKey) override;
    bool Finish() override { return inner_.Finish(); }
    bool Present(bool vsync) override { return inner_.Present(vsync); }
    bool SetGamma(const plat::GammaRamp& ramp) override { return inner_.SetGamma(ramp); }
    bool ReadPixels(plat::RenderTarget target, const plat::DeviceRect& r,
                    std::vector<uint32_t>& argb) override {
        return inner_.ReadPixels(target, r, argb);
    }
    const plat::DeviceStats& Stats() const override { return inner_.Stats(); }
    void ResetStats() override { inner_.ResetStats(); }

private:
    static uint64_t Mix(uint64_t h, uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h * 0xBF58476D1CE4E5B9ull;
    }
    static size_t Index(plat::RenderTarget t) { return t == plat::RenderTarget::BackBuffer ? 0 : 1; }
    // Applies f to the pixels of r (on the screen) on the target: the back
    // buffer's within the clip; f takes screen coordinates.
    template <typename F>
    void Paint(size_t target, const plat::DeviceRect& r, F f);
    void MakeTargets() {
        w_ = inner_.Mode().width + 2 * margin_, h_ = inner_.Mode().height + 2 * margin_;
        for (auto& t : targets_)
            t.assign(size_t(std::max(w_, 0)) * size_t(std::max(h_, 0)), 0);
        origin_ = {margin_, margin_};
        clip_ = {margin_, margin_, w_ - margin_, h_ - margin_};
    }

    plat::NullRenderDevice& inner_;
    std::array<std::vector<uint64_t>, 2> targets_;
    std::array<plat::TextureId, plat::kTextureStages> bound_{};
    plat::RenderState state_{};
    plat::DeviceRect clip_{}; // on the picture
    int32_t w_ = 0, h_ = 0;   // the picture's size
    int32_t margin_ = 0;
    plat::DevicePoint origin_{};
};

// How many pixels of two pictures of one size differ.
size_t DifferingPixels(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

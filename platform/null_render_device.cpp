/*
 * Carries out render device calls on pixel arrays in memory and keeps a log of them. A call goes
 * through Begin first, which records it and may fail it on a test's request, then through the
 * checks, and only then changes state or pixels. SetMode and SetPictureMargin rebuild both targets
 * through MakePicture. Callers give screen coordinates, which the picture's origin shown_ turns
 * into positions in the arrays. Fill, Copy and Blit also share a mark for each target that tells
 * whether it holds a single colour.
 */
#include "platform/null_render_device.h"

#include "platform/device_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

std::string RectText(const DeviceRect& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return buf;
}

const char* TargetName(RenderTarget t) {
    return t == RenderTarget::BackBuffer ? "back" : "spare";
}

const char* PrimitiveName(Primitive p) {
    switch (p) {
    case Primitive::TriangleList:
        return "tris";
    case Primitive::TriangleStrip:
        return "strip";
    case Primitive::PointList:
        return "points";
    case Primitive::LineList:
        return "lines";
    case Primitive::LineStrip:
        return "linestrip";
    }
    return "?";
}

} // namespace

std::unique_ptr<RenderDevice> MakeNullRenderDevice() {
    return std::make_unique<NullRenderDevice>();
}

NullRenderDevice::NullRenderDevice() {
    caps_.hasGamma = true;
}

// The text after the name is left out when it is empty, so Present(true) is logged as "Present
// vsync" and Present(false) as "Present" without a trailing blank.
void NullRenderDevice::Record(const char* method, const std::string& args) {
    calls_.push_back(args.empty() ? std::string(method) : std::string(method) + " " + args);
}

// Uses up one requested failure. After FailNext("Draw", 2) the next two draws fail and the third
// runs. The spent entry stays in the map with a count of zero, so the test for zero is needed as
// well as the lookup.
bool NullRenderDevice::TakeFailure(const char* method) {
    auto it = failures_.find(method);
    if (it == failures_.end() || it->second <= 0)
        return false;
    --it->second;
    Fail(std::string(method) + " failed (injected)");
    return true;
}

// Null for an id that was never given out and for a destroyed texture, whose slot stays empty.
// Slot 0 is never filled, since ids start at 1.
NullRenderDevice::Texture* NullRenderDevice::Find(TextureId id) const {
    return id < textures_.size() ? textures_[id].get() : nullptr;
}

std::vector<uint32_t>& NullRenderDevice::Pixels(RenderTarget target) {
    return target == RenderTarget::BackBuffer ? back_ : spare_;
}

// Takes a colour to the mode's format and back, so the targets hold only colours that the mode can
// show. In a 16-bit mode 0xFF808080 becomes 0xFF848284: red 128 narrows to 16 of 31 and widens to
// 132, green narrows to 32 of 63 and widens to 130.
uint32_t NullRenderDevice::Quantise(uint32_t argb) const {
    const PixelFormat f = mode_.bitDepth == 16 ? PixelFormat::Rgb565 : PixelFormat::Xrgb8888;
    return NativeToArgb(f, ArgbToNative(f, argb));
}

bool NullRenderDevice::SetMode(const VideoMode& mode) {
    if (!Begin("SetMode", [&] {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%dx%dx%d%s", mode.width, mode.height, mode.bitDepth,
                          mode.fullScreen ? " full" : "");
            return std::string(buf);
        }))
        return false;
    if (const char* refused = RefusedMode(mode))
        return Fail(refused);
    // A refused mode has returned by now, leaving the old mode and picture in place. The mode must
    // be stored before MakePicture, which takes the clip's size from it.
    mode_ = mode;
    hasMode_ = true;
    MakePicture();
    return true;
}

void NullRenderDevice::MakePicture() {
    SizePicture();
    const size_t n = static_cast<size_t>(pw_) * static_cast<size_t>(ph_);
    back_.assign(n, 0xFF000000u);
    spare_.assign(n, 0xFF000000u);
    // The marks must match the fill above. A whole fill with opaque black straight after a mode
    // change is then skipped.
    backUniform_ = spareUniform_ = {true, 0xFF000000u};
    // The clip goes back to the screen without its margins, so a clip set before a change of mode
    // or margin is lost and has to be set again.
    clip_ = {0, 0, mode_.width, mode_.height};
}

bool NullRenderDevice::SetPictureMargin(int32_t margin) {
    if (!Begin("SetPictureMargin", [&] { return std::to_string(margin); }))
        return false;
    if (const char* refused = RefusedMargin(margin))
        return Fail(refused);
    margin_ = margin;
    // Before the first mode there is nothing to size, so the margin is only kept until SetMode
    // builds the picture. Later changes clear both targets.
    if (hasMode_)
        MakePicture();
    return true;
}

bool NullRenderDevice::SetScreenOrigin(DevicePoint origin) {
    if (!Begin("SetScreenOrigin", [&] { return std::to_string(origin.x) + "," + std::to_string(origin.y); }))
        return false;
    if (const char* refused = RefusedOrigin(origin, margin_))
        return Fail(refused);
    // The origin has to change before the clip is cut, because PictureBounds reads it. When x goes
    // from 16 to 0, the picture's left edge moves from -16 to 0 on the screen, and a clip that
    // began at -16 now begins at 0. No pixels move.
    shown_ = origin;
    // The clip stays where it was on the screen, within the picture.
    clip_ = WithinPicture(clip_);
    return true;
}

DeviceRect NullRenderDevice::WithinPicture(const DeviceRect& rect) const {
    const DeviceRect p = PictureBounds();
    DeviceRect r;
    r.left = std::clamp(rect.left, p.left, p.right);
    r.top = std::clamp(rect.top, p.top, p.bottom);
    // The lower bound is the new left edge, not the picture's, so a reversed rectangle or one
    // outside the picture comes out empty and never with a negative width. The bottom edge works
    // the same way.
    r.right = std::clamp(rect.right, r.left, p.right);
    r.bottom = std::clamp(rect.bottom, r.top, p.bottom);
    return r;
}

TextureId NullRenderDevice::CreateTexture(int32_t width, int32_t height, PixelFormat format) {
    if (!Begin("CreateTexture", [&] {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%dx%d f%d", width, height, static_cast<int>(format));
            return std::string(buf);
        }))
        return kNoTexture;
    if (const char* refused = RefusedTexture(width, height, format)) {
        Fail(refused);
        return kNoTexture;
    }
    auto texture = std::make_unique<Texture>();
    if (!texture->AllocatePixels(width, height, format)) {
        Fail("CreateTexture: out of memory");
        return kNoTexture;
    }
    // The id is taken only once the pixels exist, so a failed creation uses none up. The table
    // then grows to reach the id, and ids that were destroyed keep their empty slots.
    const TextureId id = nextId_++;
    if (textures_.size() <= id)
        textures_.resize(size_t(id) + 1);
    textures_[id] = std::move(texture);
    ++textureCount_;
    return id;
}

void NullRenderDevice::DestroyTexture(TextureId id) {
    // With no result to return, the outcome of Begin is not used: an injected failure is spent and
    // logged, yet the texture still goes.
    Begin("DestroyTexture", [&] { return std::to_string(id); });
    // Destroying an id twice lowers the count once, since the slot is empty the second time.
    if (id < textures_.size() && textures_[id]) {
        textures_[id].reset();
        --textureCount_;
    }
    Unbind(id);
}

bool NullRenderDevice::LockTexture(TextureId id, TextureLock& lock) {
    // Cleared before anything can fail, so a caller whose lock is refused is not left with the
    // pixel pointer of an earlier one.
    lock = {};
    if (!Begin("LockTexture", [&] { return std::to_string(id); }))
        return false;
    return TakeLock(Find(id), lock);
}

// The changed rectangle is ignored, because the CPU copy is the only one and there is nowhere to
// send a part of it. Only unlocks that succeed count as uploads.
bool NullRenderDevice::UnlockTexture(TextureId id, const DeviceRect*) {
    if (!Begin("UnlockTexture", [&] { return std::to_string(id); }))
        return false;
    if (!TakeUnlock(Find(id)))
        return false;
    ++stats_.uploads;
    return true;
}

bool NullRenderDevice::SetColorKey(TextureId id, bool enabled, uint32_t nativeKey) {
    if (!Begin("SetColorKey", [&] { return std::to_string(id) + (enabled ? " on" : " off"); }))
        return false;
    Texture* t = Find(id);
    if (t == nullptr)
        return Fail("SetColorKey: unknown texture");
    t->keyed = enabled;
    // The key is kept in the texture's own format and stored even when keying is switched off.
    // Blit compares it with raw pixels, so an ARGB colour has to be converted before it is passed
    // in.
    t->key = nativeKey;
    return true;
}

const TextureLock* NullRenderDevice::TexturePixels(TextureId id) const {
    const Texture* t = Find(id);
    return t == nullptr ? nullptr : &t->view;
}

bool NullRenderDevice::BeginScene() {
    return Begin("BeginScene");
}
bool NullRenderDevice::EndScene() {
    return Begin("EndScene");
}

bool NullRenderDevice::ApplyState(const RenderState& s) {
    if (!Begin("ApplyState", [&] {
            char buf[96];
            std::snprintf(buf, sizeof buf, "blend=%d(%d,%d) at=%d(%d,%d) lin=%d mode=%d tint=%d%s wrap=%d",
                          s.blendEnable, static_cast<int>(s.srcBlend), static_cast<int>(s.dstBlend),
                          s.alphaTestEnable, static_cast<int>(s.alphaFunc), s.alphaRef, s.linearFilter,
                          s.textureMode, s.tint, s.tintAdd ? "+" : "", s.wrap);
            return std::string(buf);
        }))
        return false;
    return TakeState(s);
}

bool NullRenderDevice::BindTexture(int stage, TextureId id) {
    if (!Begin("BindTexture", [&] { return std::to_string(stage) + " " + std::to_string(id); }))
        return false;
    return TakeBind(stage, id, Find(id) != nullptr);
}

bool NullRenderDevice::SetClip(const DeviceRect& rect) {
    if (!Begin("SetClip", [&] { return RectText(rect); }))
        return false;
    if (!hasMode_)
        return Fail("SetClip: no mode");
    // Cut to the picture rather than the screen, so a clip may reach into the margins.
    clip_ = WithinPicture(rect);
    return true;
}

bool NullRenderDevice::Draw(Primitive prim, const RenderVertex* vertices, int32_t vertexCount,
                            const uint16_t* indices, int32_t indexCount) {
    // One list for each recorded draw, empty for one without vertices.
    if (recording_)
        drawnVertices_.emplace_back(vertices,
                                    vertices + (vertices != nullptr ? std::max(vertexCount, 0) : 0));
    // The vertices were stored before Begin could fail the call, so DrawnVertices keeps step with
    // the "Draw" lines in Calls even when a draw is refused.
    if (!Begin("Draw", [&] {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s v=%d i=%d", PrimitiveName(prim), vertexCount,
                          indices ? indexCount : 0);
            return std::string(buf);
        }))
        return false;
    if (!hasMode_)
        return Fail("Draw: no mode");
    if (const char* refused = RefusedDraw(vertices, vertexCount, indices, indexCount))
        return Fail(refused);
    // Only accepted draws are counted. They leave the pixel arrays alone, so the marks for a
    // single colour stay true.
    ++stats_.drawCalls;
    stats_.verticesDrawn += static_cast<uint32_t>(vertexCount);
    return true;
}

bool NullRenderDevice::Fill(RenderTarget target, const DeviceRect& rect, uint32_t argb) {
    if (!Begin("Fill", [&] {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s %s %08X", TargetName(target), RectText(rect).c_str(), argb);
            return std::string(buf);
        }))
        return false;
    if (!hasMode_)
        return Fail("Fill: no mode");
    // The back buffer is limited by the clip, the spare one only by the picture.
    const DeviceRect lim = ToPicture(LimitOf(target)), at = ToPicture(rect);
    const int32_t l = std::max(at.left, lim.left), t = std::max(at.top, lim.top);
    const int32_t r = std::min(at.right, lim.right), b = std::min(at.bottom, lim.bottom);
    // Made opaque and quantised before the comparison below, so two colours that look the same in
    // a 16-bit mode count as the same fill.
    const uint32_t v = Quantise(argb | 0xFF000000u);
    if (l >= r || t >= b)
        return true;
    Uniform& u = UniformOf(target);
    // Compared with the whole picture, margins included. With a margin and the clip as MakePicture
    // leaves it, a fill of the back buffer is not whole.
    const bool whole = l == 0 && t == 0 && r == pw_ && b == ph_;
    if (whole && u.known && u.value == v)
        return true;
    // A partial fill drops the mark even if its colour matches, as the rest of the target is not
    // looked at.
    u = {whole, v};
    if (!targetPixels_)
        return true;
    // The first row is filled, the others copied from it: a block copy is
    // fast in every build, where a loop of stores is not (unoptimised or
    // instrumented, the headless game spends most of its time here).
    auto& px = Pixels(target);
    const size_t w = static_cast<size_t>(pw_), bytes = static_cast<size_t>(r - l) * 4;
    uint32_t* first = px.data() + static_cast<size_t>(t) * w + static_cast<size_t>(l);
    std::fill(first, first + (r - l), v);
    for (int32_t y = t + 1; y < b; ++y)
        std::memcpy(px.data() + static_cast<size_t>(y) * w + static_cast<size_t>(l), first, bytes);
    return true;
}

bool NullRenderDevice::Copy(RenderTarget dst, DevicePoint at, RenderTarget src, const DeviceRect& from) {
    if (!Begin("Copy", [&] {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s (%d,%d) <- %s %s", TargetName(dst), at.x, at.y,
                          TargetName(src), RectText(from).c_str());
            return std::string(buf);
        }))
        return false;
    if (!hasMode_)
        return Fail("Copy: no mode");
    DeviceRect f = ToPicture(from);
    DevicePoint to = ToPicture(at);
    // Trims the source to the picture and the destination to its limit, moving both together.
    // Nothing left to copy counts as success.
    if (!ClipCopyRect(to, f, pw_, ph_, ToPicture(LimitOf(dst))))
        return true;
    // Row by row; within one target the rows go in the order that reads
    // each source row before it is overwritten. Only a row copied onto
    // itself shifted overlaps: it takes memmove, the others memcpy (the
    // address sanitizer's memmove goes byte by byte).
    UniformOf(dst).known = false;
    if (!targetPixels_)
        return true;
    const uint32_t* s = Pixels(src).data();
    uint32_t* d = Pixels(dst).data();
    const size_t w = static_cast<size_t>(pw_), bytes = static_cast<size_t>(f.Width()) * 4;
    // Moving rows 0 to 9 down to row 2 starts with row 9, written to row 11. Starting at the top
    // would overwrite row 2 with row 0 before row 2 had been read.
    const bool upward = to.y <= f.top;
    for (int32_t k = 0; k < f.Height(); ++k) {
        const int32_t row = upward ? k : f.Height() - 1 - k;
        uint32_t* to_row = d + static_cast<size_t>(to.y + row) * w + static_cast<size_t>(to.x);
        const uint32_t* from_row = s + static_cast<size_t>(f.top + row) * w + static_cast<size_t>(f.left);
        if (d == s && to.y == f.top)
            std::memmove(to_row, from_row, bytes);
        else
            std::memcpy(to_row, from_row, bytes);
    }
    return true;
}

bool NullRenderDevice::Blit(RenderTarget dst, DevicePoint at, TextureId src, const DeviceRect& from,
                            bool useKey) {
    if (!Begin("Blit", [&] {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s (%d,%d) <- tex %u %s%s", TargetName(dst), at.x, at.y, src,
                          RectText(from).c_str(), useKey ? " key" : "");
            return std::string(buf);
        }))
        return false;
    const Texture* t = Find(src);
    DevicePoint to = at;
    DeviceRect f = from;
    bool visible = false;
    // Both the position and the source rectangle are passed by reference. The loops below use them
    // as they come back, with the position as an index into the target, so they must not be
    // replaced by the caller's values.
    if (!TakeBlit(t, to, f, ToPicture(LimitOf(dst)), visible))
        return false;
    if (!visible)
        return true;
    const int bpp = BytesPerPixel(t->view.format);
    UniformOf(dst).known = false;
    if (!targetPixels_)
        return true;
    auto& d = Pixels(dst);
    for (int32_t y = 0; y < f.Height(); ++y) {
        const uint8_t* row = t->pixels.get() + static_cast<size_t>(f.top + y) * t->view.pitch;
        for (int32_t x = 0; x < f.Width(); ++x) {
            // Zeroed first because a 16-bit pixel fills only two of the four bytes, and leftovers
            // in the others would spoil both the key test and the conversion.
            uint32_t p = 0;
            std::memcpy(&p, row + static_cast<size_t>(f.left + x) * bpp, static_cast<size_t>(bpp));
            // The raw values are compared with all their bits, alpha included, before any
            // conversion. A pixel whose colour matches but whose alpha bits differ is still
            // copied.
            if (useKey && t->keyed && p == t->key)
                continue;
            // Texture alpha is dropped and nothing is blended: a pixel either replaces the
            // target's or is skipped by the key.
            d[static_cast<size_t>(to.y + y) * static_cast<size_t>(pw_) + static_cast<size_t>(to.x + x)] =
                Quantise(NativeToArgb(t->view.format, p) | 0xFF000000u);
        }
    }
    return true;
}

bool NullRenderDevice::Finish() {
    return Begin("Finish");
}

bool NullRenderDevice::Present(bool vsync) {
    if (!Begin("Present", [&] { return std::string(vsync ? "vsync" : ""); }))
        return false;
    // The back buffer keeps its pixels after a present, so it can still be read or drawn over.
    return hasMode_ ? true : Fail("Present: no mode");
}

bool NullRenderDevice::SetGamma(const GammaRamp& ramp) {
    if (!Begin("SetGamma"))
        return false;
    gamma_ = ramp;
    return true;
}

bool NullRenderDevice::ReadPixels(RenderTarget target, const DeviceRect& rect, std::vector<uint32_t>& argb) {
    if (!Begin("ReadPixels", [&] { return std::string(TargetName(target)) + " " + RectText(rect); }))
        return false;
    if (!hasMode_)
        return Fail("ReadPixels: no mode");
    // The loops below do no clipping and rely on this check to keep them inside the array.
    if (const char* refused = RefusedRead(rect, PictureBounds()))
        return Fail(refused);
    const auto& px = Pixels(target);
    const DeviceRect r = ToPicture(rect);
    // Emptied only after the checks, so a refused read leaves the caller's vector as it was. The
    // result is packed by rows from the top: a 3 by 2 rectangle gives six values, the second row
    // starting at index 3.
    argb.clear();
    argb.reserve(static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height()));
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            argb.push_back(px[static_cast<size_t>(y) * static_cast<size_t>(pw_) + static_cast<size_t>(x)]);
    return true;
}

} // namespace plat

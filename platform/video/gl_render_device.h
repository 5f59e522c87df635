// The OpenGL 3.3 render device: the back buffer and the spare picture are
// framebuffer textures of the mode's size (RGB 565 at 16 bits), stored top
// row first; a shader program for each combination of texture mode, tint
// and alpha test in use draws, another copies textures for blits, and the
// back buffer is presented scaled into the window through the gamma ramp
// (copied as it stands when it fills the window unscaled and the ramp is
// the identity; drawn without the lookups when only the ramp is).
// Both may be larger than the screen by a margin on each side; the screen
// shows a part of them, and coordinates given to the device are the
// screen's, moved onto the picture here.
// The spare picture is kept as a ring: a scroll moves where it starts, and
// the device remembers, by tiles, where the back buffer may differ from it,
// so that a copy between the two in place moves only those tiles.
#pragma once

#include "platform/render_device_base.h"
#include "platform/video/window.h"

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class GlRenderDevice final : public RenderDeviceBase {
public:
    explicit GlRenderDevice(Window& window);
    ~GlRenderDevice() override;
    GlRenderDevice(const GlRenderDevice&) = delete;
    GlRenderDevice& operator=(const GlRenderDevice&) = delete;

    // Compiles the programs and makes the buffers; false with LastError().
    bool Init();
    // The GL renderer's name, for logs.
    std::string Renderer() const;

    const char* Name() const override { return "OpenGL"; }

    bool SetMode(const VideoMode& mode) override;
    bool SetPictureMargin(int32_t margin) override;
    bool SetScreenOrigin(DevicePoint origin) override;

    TextureId CreateTexture(int32_t width, int32_t height, PixelFormat format) override;
    void DestroyTexture(TextureId id) override;
    bool LockTexture(TextureId id, TextureLock& lock) override;
    bool UnlockTexture(TextureId id, const DeviceRect* dirty = nullptr) override;
    bool SetColorKey(TextureId id, bool enabled, uint32_t nativeKey) override;
    const TextureLock* TexturePixels(TextureId id) const override;

    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    bool ApplyState(const RenderState& state) override;
    bool BindTexture(int stage, TextureId id) override;
    bool SetClip(const DeviceRect& rect) override;
    bool Draw(Primitive prim, const RenderVertex* vertices, int32_t vertexCount, const uint16_t* indices,
              int32_t indexCount) override;

    bool Fill(RenderTarget target, const DeviceRect& rect, uint32_t argb) override;
    bool Copy(RenderTarget dst, DevicePoint at, RenderTarget src, const DeviceRect& from) override;
    bool ScrollSpare(int32_t dx, int32_t dy) override;
    bool Blit(RenderTarget dst, DevicePoint at, TextureId src, const DeviceRect& from, bool useKey) override;

    bool Finish() override;
    bool Present(bool vsync) override;
    bool SetGamma(const GammaRamp& ramp) override;
    bool ReadPixels(RenderTarget target, const DeviceRect& rect, std::vector<uint32_t>& argb) override;

private:
    struct Texture : TextureBase {
        GLuint name = 0;
    };
    struct Program {
        GLuint name = 0;
        std::map<std::string, GLint> uniforms;
        GLint U(const char* n);
    };

    bool CheckGl(const char* what);
    Texture* Find(TextureId id);
    // Sends rectangle r of the texture's pixels to GL, converted to ARGB.
    void Upload(Texture& t, const DeviceRect& r);
    bool BuildProgram(Program& p, const char* vs, const char* fs, const std::string& defines = {});
    // The draw program for the current state, built on first use; null
    // with LastError() when it cannot be built.
    Program* DrawProgram();
    void DeleteTargets();
    // The back buffer, the spare and the temporary target at the picture's
    // size, black, with the screen in the middle of them.
    bool MakeTargets();
    void BindTarget(RenderTarget target);
    bool ApplyGlState();
    GLuint TargetFbo(RenderTarget t) const { return t == RenderTarget::BackBuffer ? backFbo_ : spareFbo_; }
    GLuint TargetTex(RenderTarget t) const { return t == RenderTarget::BackBuffer ? backTex_ : spareTex_; }
    DeviceRect Limit(RenderTarget t) const;
    // Appends to the streaming buffers; the first vertex, or the byte
    // offset of the first index. A full buffer is orphaned and refilled.
    GLint StreamVertices(const RenderVertex* vertices, int32_t count);
    size_t StreamIndices(const uint16_t* indices, int32_t count);
    // Where a target's picture starts in its texture (the spare picture's
    // ring; the others start at 0, 0).
    DevicePoint Origin(RenderTarget t) const {
        return t == RenderTarget::Spare ? spareOrigin_ : DevicePoint{};
    }
    // Copies a clipped rectangle between targets through the framebuffers
    // bound for reading and drawing, a piece for each part of it that is
    // stored apart in a ring.
    void CopyPieces(DevicePoint readOrigin, const DeviceRect& from, DevicePoint drawOrigin, DevicePoint at);
    // Makes the spare picture start at 0, 0 again (for the rare calls that
    // read or draw it other than by copies).
    void UnrollSpare();
    // What `count` of a draw's corners from `first` on may touch, within
    // the clip; the corners are the vertices, or those the indices name.
    DeviceRect DrawnBounds(const RenderVertex* vertices, const uint16_t* indices, int32_t first,
                           int32_t count) const;
    // The tiles where the back buffer may differ from the spare picture:
    // those a draw may have touched, or a rectangle's.
    void MarkDrawn(Primitive prim, const RenderVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                   int32_t indexCount);
    void MarkDiffer(const DeviceRect& r);
    bool AllDiffer(const DeviceRect& r) const;
    void MarkSame(const DeviceRect& r);
    // The rectangles of differing tiles, clipped to r.
    void DifferIn(const DeviceRect& r, std::vector<DeviceRect>& out) const;

    Window& window_;
    std::map<TextureId, Texture> textures_;
    TextureId nextId_ = 1;

    std::map<uint32_t, Program> drawPrograms_; // by DrawProgramKey
    Program blit_, present_, presentPlain_;
    bool identityGamma_ = false;
    bool swapIntervalSet_ = false, swapVsync_ = false;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    size_t vboUsed_ = 0, iboUsed_ = 0;
    GLuint samplers_[4] = {}; // [linear * 2 + wrap]
    GLuint pointSampler_ = 0;
    GLuint gammaTex_ = 0;
    GLuint backFbo_ = 0, spareFbo_ = 0, tempFbo_ = 0;
    GLuint backTex_ = 0, spareTex_ = 0, tempTex_ = 0;

    bool stateDirty_ = true;
    DeviceRect clip_;

    DevicePoint spareOrigin_{};
    int32_t tilesWide_ = 0, tilesHigh_ = 0;
    std::vector<uint8_t> differ_;  // by tile, row by row
    std::vector<DeviceRect> runs_; // DifferIn's scratch
};

} // namespace plat

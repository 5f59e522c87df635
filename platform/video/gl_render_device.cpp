/*
 * Draws the game's picture with OpenGL 3.3 into an off-screen back buffer and shows a part of it
 * in the window. Beside the back buffer lies a spare picture, stored as a ring so that scrolling
 * it moves no pixels, and a temporary target for copies that would overlap. A grid of tiles
 * remembers where back buffer and spare may differ, which lets an in-place copy between them touch
 * just those tiles. Textures are kept twice, as native pixels for locking and as RGBA8 in GL. Init
 * must succeed first, and SetMode must have made the targets before drawing, copying or
 * presenting.
 */
#include "platform/video/gl_render_device.h"

#include "platform/device_checks.h"

#include "platform/sdl/sdl_library.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Screen-space vertices have their pixel centres on the integers; GL puts
// them half a pixel further, so positions move by +0.5. Row y of the picture
// is stored as framebuffer row y (top row first).
const char* kDrawVs = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv1;
layout(location = 3) in vec2 aUv2;
uniform vec2 uSize;
uniform vec2 uShift;
out vec4 vColor;
out vec2 vUv1;
out vec2 vUv2;
void main() {
    vec2 p = (aPos.xy + uShift + 0.5) / uSize * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
    vColor = aColor;
    vUv1 = aUv1;
    vUv2 = aUv2;
}
)";

// The draw program's fragment stage, built once for each combination of
// texture mode, tint and alpha test in use (the defines come first), so
// that a fragment samples only the textures its mode reads and tests only
// its own comparison.
const char* kDrawFs = R"(
in vec4 vColor;
in vec2 vUv1;
in vec2 vUv2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform float uAlphaRef;
out vec4 oColor;
void main() {
#if MODE == 0
    vec4 c = vColor;
#elif MODE == 1
    vec4 c = texture(uTex0, vUv1);
#if TINT && TINT_ADD
    c.rgb = min(c.rgb + vColor.rgb, vec3(1.0));
#elif TINT
    c *= vColor;
#endif
#else
    vec4 t0 = texture(uTex0, vUv1);
#if MODE == 2
    vec4 t1 = texture(uTex1, vUv2);
#else
    vec4 t1 = texture(uTex1, vUv1);
#endif
#if !TINT
    vec4 c = vec4(t0.rgb, t1.a);
#elif MODE == 2
    vec4 c = t0 * vColor * t1;
#else
    vec4 c = vec4(t0.rgb * vColor.rgb, t1.a * vColor.a);
#endif
#endif
#if ALPHA_FUNC != 7
    float a = floor(c.a * 255.0 + 0.5);
#if ALPHA_FUNC == 0
    discard;
#elif ALPHA_FUNC == 1
    if (!(a < uAlphaRef)) discard;
#elif ALPHA_FUNC == 2
    if (!(a == uAlphaRef)) discard;
#elif ALPHA_FUNC == 3
    if (!(a <= uAlphaRef)) discard;
#elif ALPHA_FUNC == 4
    if (!(a > uAlphaRef)) discard;
#elif ALPHA_FUNC == 5
    if (!(a != uAlphaRef)) discard;
#else
    if (!(a >= uAlphaRef)) discard;
#endif
#endif
    oColor = c;
}
)";

// Copies texels one to one: u1, v1 carry texel positions.
const char* kBlitFs = R"(#version 330 core
in vec2 vUv1;
uniform sampler2D uTex0;
uniform bool uUseKey;
out vec4 oColor;
void main() {
    vec4 t = texelFetch(uTex0, ivec2(floor(vUv1)), 0);
    if (uUseKey && t.a == 0.0) discard;
    oColor = vec4(t.rgb, 1.0);
}
)";

// Makes the four corners of a strip from the vertex number alone, so no vertex data is read. v
// runs against the window's y: the window's top edge (p.y = 1) reads uShown.y, the first shown
// row, because the picture is stored top row first.
const char* kPresentVs = R"(#version 330 core
uniform vec4 uShown;
out vec2 vUv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 || gl_VertexID == 3 ? 1.0 : 0.0, gl_VertexID >= 2 ? 1.0 : 0.0);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
    vUv = uShown.xy + vec2(p.x, 1.0 - p.y) * uShown.zw;
}
)";

// Presents through the gamma ramp, or (GAMMA 0) as it stands when the ramp
// is the identity: each channel's 8-bit value maps to itself. A channel of
// uLevels + 1 levels looks up the 8-bit value nearest to its level, as a
// copy of the picture to the window widens it (a driver may sample it
// widened by repeating its bits instead); scaled, uLevels is 255.
const char* kPresentFs = R"(
in vec2 vUv;
uniform sampler2D uBack;
uniform sampler2D uGamma;
uniform vec3 uLevels;
out vec4 oColor;
#if GAMMA
float Ramp(float v, int channel) {
    float levels = uLevels[channel];
    float index = floor(floor(v * levels + 0.5) * 255.0 / levels + 0.5);
    vec4 g = texture(uGamma, vec2((index + 0.5) / 256.0, 0.5));
    return channel == 0 ? g.r : channel == 1 ? g.g : g.b;
}
#endif
void main() {
    vec3 c = texture(uBack, vUv).rgb;
#if GAMMA
    oColor = vec4(Ramp(c.r, 0), Ramp(c.g, 1), Ramp(c.b, 2), 1.0);
#else
    oColor = vec4(c, 1.0);
#endif
}
)";

GLenum BlendOf(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestColor:
        return GL_DST_COLOR;
    }
    // Reached just for a value outside the enumerators above.
    return GL_ONE;
}

GLenum PrimitiveOf(Primitive p) {
    switch (p) {
    case Primitive::TriangleList:
        return GL_TRIANGLES;
    case Primitive::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case Primitive::PointList:
        return GL_POINTS;
    case Primitive::LineList:
        return GL_LINES;
    case Primitive::LineStrip:
        return GL_LINE_STRIP;
    }
    return GL_TRIANGLES;
}

// The side of the tiles by which the device remembers where the back
// buffer may differ from the spare picture.
constexpr int32_t kTile = 32;

// Calls fn(piece, stored) for each part of the picture rectangle r that a
// ring starting at `origin` of a w x h texture stores in one piece;
// `stored` is where the piece's top-left corner lies in the texture.
template <typename F>
void ForRingPieces(const DeviceRect& r, DevicePoint origin, int32_t w, int32_t h, F&& fn) {
    // The first piece ends where the texture does. With w = 640, origin.x = 600 and r from 0 to
    // 100 the split is at 40: columns 0 to 40 are stored at 600 to 640, columns 40 to 100 at 0 to
    // 60. With origin 0 and r inside the picture the split falls on r.right and the second piece
    // is empty.
    const int32_t xs[3] = {r.left, std::clamp(w - origin.x, r.left, r.right), r.right};
    const int32_t ys[3] = {r.top, std::clamp(h - origin.y, r.top, r.bottom), r.bottom};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // i and j say whether the piece lies past the wrap, in which case a whole width or
            // height is taken off its stored position. Empty pieces are skipped, so a rectangle
            // that does not cross the wrap gives one call.
            const DeviceRect piece{xs[i], ys[j], xs[i + 1], ys[j + 1]};
            if (piece.right > piece.left && piece.bottom > piece.top)
                fn(piece, DevicePoint{piece.left + origin.x - (i == 1 ? w : 0),
                                      piece.top + origin.y - (j == 1 ? h : 0)});
        }
}

DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b) {
    DeviceRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give an empty one rather than a negative size: 0 to 10 against
    // 20 to 30 becomes 20 to 20. Callers may then use Width and Height as they are.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// Streaming buffers: about 58000 vertices and 256000 indices.
constexpr size_t kVertexBytes = 2u << 20;
constexpr size_t kIndexBytes = 512u << 10;

} // namespace

// Returns null when Init fails. The message is copied out before the return destroys the device it
// came from.
std::unique_ptr<RenderDevice> MakeGlRenderDevice(Window& window, std::string* error) {
    auto dev = std::make_unique<GlRenderDevice>(window);
    if (!dev->Init()) {
        if (error != nullptr)
            *error = dev->LastError();
        return nullptr;
    }
    return dev;
}

// Asks GL for a uniform's place once and remembers the answer, including the -1 for a name the
// program does not use. GL ignores a value set at -1, so callers may set uAlphaRef or uLevels on
// programs whose defines left them out.
GLint GlRenderDevice::Program::U(const char* n) {
    auto it = uniforms.find(n);
    if (it != uniforms.end())
        return it->second;
    const GLint loc = glGetUniformLocation(name, n);
    uniforms.emplace(n, loc);
    return loc;
}

GlRenderDevice::GlRenderDevice(Window& window) : window_(window) {}

GlRenderDevice::~GlRenderDevice() {
    // Without a context there is nothing to call GL on, and its objects went with it.
    if (window_.GlContext() == nullptr)
        return;
    for (auto& [id, t] : textures_)
        glDeleteTextures(1, &t.name);
    DeleteTargets();
    for (auto& [key, p] : drawPrograms_)
        if (p.name != 0)
            glDeleteProgram(p.name);
    for (Program* p : {&blit_, &present_, &presentPlain_})
        if (p->name != 0)
            glDeleteProgram(p->name);
    glDeleteSamplers(4, samplers_);
    glDeleteSamplers(1, &pointSampler_);
    glDeleteTextures(1, &gammaTex_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteVertexArrays(1, &vao_);
}

// Turns a pending GL error into the device's error text. GL keeps an error until it is asked for,
// so the one found here may stem from an earlier call than the one named in `what`.
bool GlRenderDevice::CheckGl(const char* what) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR)
        return true;
    // More than one error may be waiting; they are read until none is left, so that the next check
    // does not report them against another call.
    while (glGetError() != GL_NO_ERROR) {
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, " (GL error 0x%04X)", e);
    return Fail(std::string(what) + buf);
}

std::string GlRenderDevice::Renderer() const {
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString gives null on failure, which a std::string must not be made from.
    return r != nullptr ? r : "";
}

// Compiles both stages and links them into p. After a failed compilation p.name is untouched;
// after a failed link it holds the broken program, which the caller or the destructor has to
// delete. The defines reach just a source without a version line, here kDrawFs and kPresentFs.
bool GlRenderDevice::BuildProgram(Program& p, const char* vs, const char* fs, const std::string& defines) {
    auto compile = [&](GLenum kind, const char* src, GLuint& out) {
        out = glCreateShader(kind);
        // A source without its own version line gets it, then the defines.
        const std::string head = std::strncmp(src, "#version", 8) == 0 ? "" : "#version 330 core\n" + defines;
        // GLSL wants the version line before anything else, so the head goes in as a string of its
        // own in front of the source.
        const char* parts[2] = {head.c_str(), src};
        glShaderSource(out, 2, parts, nullptr);
        glCompileShader(out);
        GLint ok = 0;
        glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
        if (ok == 0) {
            char log[1024] = {};
            glGetShaderInfoLog(out, sizeof log, nullptr, log);
            return Fail(std::string("shader compilation failed: ") + log);
        }
        return true;
    };
    GLuint v = 0, f = 0;
    // When the vertex stage fails, the fragment stage is not tried and f stays 0, which
    // glDeleteShader ignores.
    const bool built = compile(GL_VERTEX_SHADER, vs, v) && compile(GL_FRAGMENT_SHADER, fs, f);
    if (built) {
        p.name = glCreateProgram();
        glAttachShader(p.name, v);
        glAttachShader(p.name, f);
        glLinkProgram(p.name);
    }
    // Shaders attached to a program live on until the program goes, so they can be given up right
    // after linking.
    glDeleteShader(v);
    glDeleteShader(f);
    if (!built)
        return false;
    GLint ok = 0;
    glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
        return Fail(std::string("shader link failed: ") + log);
    }
    return true;
}

// Sets up what does not depend on the video mode: programs, the vertex layout, samplers, the gamma
// texture and the fixed GL state. The render targets come later, in MakeTargets. The window must
// already have its context.
bool GlRenderDevice::Init() {
    if (window_.GlContext() == nullptr)
        return Fail("no OpenGL context");
    // epoxy gives the version as ten times the major plus the minor number, so 33 is 3.3.
    if (epoxy_gl_version() < 33)
        return Fail("OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version()));
    if (!BuildProgram(blit_, kDrawVs, kBlitFs) ||
        !BuildProgram(present_, kPresentVs, kPresentFs, "#define GAMMA 1\n") ||
        !BuildProgram(presentPlain_, kPresentVs, kPresentFs, "#define GAMMA 0\n"))
        return false;
    // The plainest draw program now, so that a driver that cannot build
    // them fails here rather than at the first draw.
    if (DrawProgram() == nullptr)
        return false;

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, kVertexBytes, nullptr, GL_STREAM_DRAW);
    // The index buffer's binding belongs to the vertex array, so vao_ has to be bound by now. The
    // attribute pointers below likewise remember vbo_, the buffer bound while they are set.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexBytes, nullptr, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(RenderVertex);
    glEnableVertexAttribArray(0);
    // Four floats are taken from x on, though the vertex shader uses just the first two.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(RenderVertex, x)));
    glEnableVertexAttribArray(1);
    // ARGB words are B, G, R, A bytes in memory.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(RenderVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(RenderVertex, u1)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(RenderVertex, u2)));

    glGenSamplers(4, samplers_);
    for (int i = 0; i < 4; ++i) {
        // Bit 1 of the index chooses linear filtering, bit 0 repeating: samplers_[2] is linear and
        // clamped, samplers_[3] linear and repeating. ApplyGlState and Present rely on this order.
        const GLint filter = (i & 2) ? GL_LINEAR : GL_NEAREST;
        const GLint wrap = (i & 1) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, wrap);
    }
    glGenSamplers(1, &pointSampler_);
    glSamplerParameteri(pointSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(pointSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(pointSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(pointSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenTextures(1, &gammaTex_);
    glBindTexture(GL_TEXTURE_2D, gammaTex_);
    // One texel for each 8-bit input value, with 16 bits a channel so that the ramp's entries are
    // stored unrounded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glUseProgram(blit_.name);
    glUniform1i(blit_.U("uTex0"), 0);
    glUseProgram(present_.name);
    glUniform1i(present_.U("uBack"), 0);
    // The ramp sits on unit 2, out of the way of units 0 and 1, which draws use for their
    // textures. A program keeps these unit numbers, so they are set once.
    glUniform1i(present_.U("uGamma"), 2);
    glUseProgram(presentPlain_.name);
    glUniform1i(presentPlain_.U("uBack"), 0);

    // Dithering is on by default in GL and could store one colour as differing values in a 16-bit
    // target.
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows are packed without gaps. Three 16-bit pixels take 6 bytes; under GL's default alignment
    // of 4 each row would take 8, and ReadPixels would write past its buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    GLint maxSize = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    caps_.maxTextureWidth = caps_.maxTextureHeight = std::min<GLint>(maxSize, 2048);
    caps_.alphaCompares = kAllAlphaCompares;
    caps_.hasGamma = true;
    // Fills the gamma texture, which has no contents yet, and sets identityGamma_ for Present.
    if (!SetGamma(GammaRamp::Identity()))
        return false;
    return CheckGl("device set-up");
}

// Also serves a half-made set: GL ignores the name 0, and the names are zeroed here so that a
// second call deletes nothing.
void GlRenderDevice::DeleteTargets() {
    GLuint fbos[3] = {backFbo_, spareFbo_, tempFbo_};
    GLuint texs[3] = {backTex_, spareTex_, tempTex_};
    glDeleteFramebuffers(3, fbos);
    glDeleteTextures(3, texs);
    backFbo_ = spareFbo_ = tempFbo_ = backTex_ = spareTex_ = tempTex_ = 0;
}

// A refused mode or a failing window leaves mode_ and the targets as they were. Once the window
// has changed, the targets are made anew and their contents are lost; should that fail, hasMode_
// is false and drawing is refused until a later call succeeds.
bool GlRenderDevice::SetMode(const VideoMode& mode) {
    if (const char* refused = RefusedMode(mode))
        return Fail(refused);
    if (!window_.SetMode(mode.width, mode.height, mode.fullScreen))
        return Fail("SetMode: " + window_.Error());
    mode_ = mode;
    hasMode_ = MakeTargets();
    // The window may have changed: the next presentation sets the swap
    // interval again.
    swapIntervalSet_ = false;
    return hasMode_ && CheckGl("SetMode");
}

// Before a mode is set the margin is just remembered for SetMode. Afterwards the targets are
// rebuilt at once, so both pictures turn black and the clip returns to the whole screen.
bool GlRenderDevice::SetPictureMargin(int32_t margin) {
    if (const char* refused = RefusedMargin(margin))
        return Fail(refused);
    margin_ = margin;
    if (!hasMode_)
        return true;
    hasMode_ = MakeTargets();
    return hasMode_ && CheckGl("SetPictureMargin");
}

bool GlRenderDevice::SetScreenOrigin(DevicePoint origin) {
    if (const char* refused = RefusedOrigin(origin, margin_))
        return Fail(refused);
    // The clip stays where it was on the screen.
    clip_ = Intersect({clip_.left - shown_.x + origin.x, clip_.top - shown_.y + origin.y,
                       clip_.right - shown_.x + origin.x, clip_.bottom - shown_.y + origin.y},
                      {0, 0, pw_, ph_});
    // Changed after the clip, which needs the old origin: with shown_.x = 32 a clip edge at 42 is
    // column 10 of the screen, and an origin of 40 moves it to 50. The state is dirty because
    // uShift carries the origin to the vertex shader.
    shown_ = origin;
    stateDirty_ = true;
    return true;
}

// Makes the back buffer, the spare and the temporary target, each of the picture's size and
// cleared to black, and resets the clip, the ring's origin and the tiles to match.
bool GlRenderDevice::MakeTargets() {
    DeleteTargets();
    const VideoMode& mode = mode_;
    SizePicture();
    GLuint* fbos[3] = {&backFbo_, &spareFbo_, &tempFbo_};
    GLuint* texs[3] = {&backTex_, &spareTex_, &tempTex_};
    for (int i = 0; i < 3; ++i) {
        glGenTextures(1, texs[i]);
        glBindTexture(GL_TEXTURE_2D, *texs[i]);
        if (mode.bitDepth == 16) {
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGB565, pw_, ph_);
        } else {
            // Unsized and given in the window's own byte order, so that a
            // driver may store it as the window does: presenting is then a
            // copy rather than a conversion on a software rasteriser.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw_, ph_, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         nullptr);
        }
        glGenFramebuffers(1, fbos[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, *fbos[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texs[i], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Targets not yet made still have the name 0, so the whole set can be deleted at this
            // point.
            DeleteTargets();
            return Fail("the render target is not complete");
        }
        // A clear is cut to the scissor box, which Draw or Fill may have left on.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The clip over the screen, which lies in the middle of the picture.
    clip_ = {margin_, margin_, margin_ + mode.width, margin_ + mode.height};
    // Both targets are black: they differ nowhere.
    spareOrigin_ = {};
    // Rounded up, so that a last narrow tile counts: 810 pixels give (810 + 31) / 32 = 26 tiles,
    // the last one 10 pixels wide.
    tilesWide_ = (pw_ + kTile - 1) / kTile;
    tilesHigh_ = (ph_ + kTile - 1) / kTile;
    differ_.assign(static_cast<size_t>(tilesWide_) * static_cast<size_t>(tilesHigh_), 0);
    stateDirty_ = true;
    return true;
}

GlRenderDevice::Texture* GlRenderDevice::Find(TextureId id) {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

// Makes the CPU pixels and the GL texture together. The texture enters the map after GL has
// accepted it, so a failure leaves no entry behind and returns kNoTexture.
TextureId GlRenderDevice::CreateTexture(int32_t width, int32_t height, PixelFormat format) {
    if (const char* refused = RefusedTexture(width, height, format)) {
        Fail(refused);
        return kNoTexture;
    }
    Texture t;
    if (!t.AllocatePixels(width, height, format)) {
        Fail("CreateTexture: out of memory");
        return kNoTexture;
    }
    glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    // The zeroed pixels as the texture shows them, one colour throughout,
    // sent a band of rows at a time.
    const int32_t band = std::min(height, std::max(1, 65536 / width));
    const std::vector<uint32_t> blank(static_cast<size_t>(width) * band, NativeToArgb(format, 0));
    for (int32_t y = 0; y < height; y += band)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, std::min(band, height - y), GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, blank.data());
    if (!CheckGl("CreateTexture")) {
        glDeleteTextures(1, &t.name);
        return kNoTexture;
    }
    ++stats_.uploads;
    // Ids are counted up rather than reused from destroyed textures, so an old id does not find a
    // newer texture.
    const TextureId id = nextId_++;
    textures_[id] = std::move(t);
    return id;
}

// An unknown id is ignored. `t` points into the map and must not be used once the entry is erased.
void GlRenderDevice::DestroyTexture(TextureId id) {
    Texture* t = Find(id);
    if (t == nullptr)
        return;
    glDeleteTextures(1, &t->name);
    textures_.erase(id);
    Unbind(id);
}

// Converts the rectangle from native pixels to ARGB and sends it to GL. The caller must pass a
// rectangle that lies inside the texture and is not empty. The converted rows lie close together,
// whatever the pitch of the source.
void GlRenderDevice::Upload(Texture& t, const DeviceRect& r) {
    const int32_t w = r.Width(), h = r.Height();
    const int bpp = BytesPerPixel(t.view.format);
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = t.pixels.get() + static_cast<size_t>(r.top + y) * t.view.pitch +
                             static_cast<size_t>(r.left) * bpp;
        uint32_t* out = rows.data() + static_cast<size_t>(y) * w;
        ConvertToArgb(t.view.format, row, w, out);
        if (t.keyed)
            for (int32_t x = 0; x < w; ++x) {
                // The key is compared with the native pixel, before conversion could blur two
                // values into one. A 16-bit pixel 0xF81F reads as 0x0000F81F, so the key's unused
                // high bits must be 0 to match. A match keeps its colour but gets alpha 0, which
                // the blit shader discards.
                uint32_t p = 0;
                std::memcpy(&p, row + static_cast<size_t>(x) * bpp, static_cast<size_t>(bpp));
                if (p == t.key)
                    out[x] &= 0x00FFFFFFu;
            }
    }
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    ++stats_.uploads;
}

bool GlRenderDevice::LockTexture(TextureId id, TextureLock& lock) {
    lock = {};
    return TakeLock(Find(id), lock);
}

// Ends the lock and uploads what changed. Null for `dirty` means the whole texture; an empty
// rectangle uploads nothing and still succeeds.
bool GlRenderDevice::UnlockTexture(TextureId id, const DeviceRect* dirty) {
    Texture* t = Find(id);
    if (!TakeUnlock(t))
        return false;
    DeviceRect r{0, 0, t->view.width, t->view.height};
    if (dirty != nullptr) {
        // Right and bottom are clamped from the left and top already found, so the result cannot
        // turn inside out. In a texture 64 wide, -5 to 100 becomes 0 to 64, while 70 to 90 becomes
        // the empty 64 to 64.
        r.left = std::clamp(dirty->left, 0, t->view.width);
        r.top = std::clamp(dirty->top, 0, t->view.height);
        r.right = std::clamp(dirty->right, r.left, t->view.width);
        r.bottom = std::clamp(dirty->bottom, r.top, t->view.height);
    }
    if (r.right > r.left && r.bottom > r.top)
        Upload(*t, r);
    return CheckGl("UnlockTexture");
}

bool GlRenderDevice::SetColorKey(TextureId id, bool enabled, uint32_t nativeKey) {
    Texture* t = Find(id);
    if (t == nullptr)
        return Fail("SetColorKey: unknown texture");
    // The key is worked into the alpha of the GL copy, so a change means converting the whole
    // texture again. Setting the same key twice costs nothing.
    if (t->keyed == enabled && t->key == nativeKey)
        return true;
    t->keyed = enabled;
    t->key = nativeKey;
    Upload(*t, {0, 0, t->view.width, t->view.height});
    return CheckGl("SetColorKey");
}

// Gives a view that the device owns, or null for an unknown id; it must not be used after the
// texture is destroyed.
const TextureLock* GlRenderDevice::TexturePixels(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second.view;
}

// Just records the state. GL sees it at the next Draw, so several changes between two draws cost
// one pass through ApplyGlState.
bool GlRenderDevice::ApplyState(const RenderState& s) {
    if (!TakeState(s))
        return false;
    stateDirty_ = true;
    return true;
}

bool GlRenderDevice::BindTexture(int stage, TextureId id) {
    // kNoTexture is let through to empty a stage. The GL binding itself is made in Draw.
    return TakeBind(stage, id, id == kNoTexture || Find(id) != nullptr);
}

// Takes screen coordinates and keeps the clip in picture coordinates, cut to the picture. The clip
// may lie in the margin, and an empty one is allowed: draws then leave no pixels.
bool GlRenderDevice::SetClip(const DeviceRect& rect) {
    if (!hasMode_)
        return Fail("SetClip: no mode");
    const DeviceRect in = ToPicture(rect);
    DeviceRect r;
    r.left = std::clamp(in.left, 0, pw_);
    r.top = std::clamp(in.top, 0, ph_);
    r.right = std::clamp(in.right, r.left, pw_);
    r.bottom = std::clamp(in.bottom, r.top, ph_);
    clip_ = r;
    return true;
}

// The clip holds for the back buffer; the spare is limited by the picture's edges alone.
DeviceRect GlRenderDevice::Limit(RenderTarget t) const {
    return t == RenderTarget::BackBuffer ? clip_ : DeviceRect{0, 0, pw_, ph_};
}

void GlRenderDevice::BindTarget(RenderTarget target) {
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFbo(target));
    glViewport(0, 0, pw_, ph_);
}

// Returns the program for the current state, building it at first use. A failed build is not
// remembered, so the next call tries again.
GlRenderDevice::Program* GlRenderDevice::DrawProgram() {
    const RenderState& s = state_;
    // What the fragment stage depends on, with the settings that change
    // nothing for the mode left at one value.
    const int mode = s.textureMode;
    const int tint = mode != 0 && s.tint ? 1 : 0;
    const int tintAdd = mode == 1 && tint != 0 && s.tintAdd ? 1 : 0;
    const int func =
        s.alphaTestEnable ? static_cast<int>(s.alphaFunc) : static_cast<int>(CompareFunc::Always);
    // Mode takes bits 0 and 1, tint bit 2, additive tint bit 3 and the comparison the bits from 4
    // up. Mode 1 with a plain tint and comparison 7 gives 1 + 4 + 112 = 117. A mode above 3 would
    // run into the tint bit.
    const auto key = static_cast<uint32_t>(mode | tint << 2 | tintAdd << 3 | func << 4);
    auto it = drawPrograms_.find(key);
    if (it != drawPrograms_.end())
        return &it->second;
    Program p;
    const std::string defines = "#define MODE " + std::to_string(mode) + "\n#define TINT " +
                                std::to_string(tint) + "\n#define TINT_ADD " + std::to_string(tintAdd) +
                                "\n#define ALPHA_FUNC " + std::to_string(func) + "\n";
    if (!BuildProgram(p, kDrawVs, kDrawFs, defines)) {
        if (p.name != 0)
            glDeleteProgram(p.name);
        return nullptr;
    }
    glUseProgram(p.name);
    glUniform1i(p.U("uTex0"), 0);
    glUniform1i(p.U("uTex1"), 1);
    return &drawPrograms_.emplace(key, std::move(p)).first->second;
}

// Carries the recorded state to GL: program, uniforms, blending and samplers. When no program can
// be had, stateDirty_ stays set and the next draw tries again.
bool GlRenderDevice::ApplyGlState() {
    Program* program = DrawProgram();
    if (program == nullptr)
        return false;
    glUseProgram(program->name);
    glUniform2f(program->U("uSize"), static_cast<float>(pw_), static_cast<float>(ph_));
    glUniform2f(program->U("uShift"), static_cast<float>(shown_.x), static_cast<float>(shown_.y));
    const RenderState& s = state_;
    if (s.blendEnable) {
        glEnable(GL_BLEND);
        // Blending works on the colour; the factors zero and one for alpha leave the target's
        // alpha as it was.
        glBlendFuncSeparate(BlendOf(s.srcBlend), BlendOf(s.dstBlend), GL_ZERO, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    // Passed on unscaled, since the shader turns its alpha into a whole number from 0 to 255
    // before comparing.
    glUniform1f(program->U("uAlphaRef"), static_cast<float>(s.alphaRef));
    const GLuint sampler = samplers_[(s.linearFilter ? 2 : 0) + (s.wrap ? 1 : 0)];
    glBindSampler(0, sampler);
    glBindSampler(1, sampler);
    stateDirty_ = false;
    return true;
}

// Draws into the back buffer inside the clip, without indices when `indices` is null. The vertices
// go into the streaming buffer first, because their place in it is the base the draw call needs.
bool GlRenderDevice::Draw(Primitive prim, const RenderVertex* vertices, int32_t vertexCount,
                          const uint16_t* indices, int32_t indexCount) {
    if (!hasMode_)
        return Fail("Draw: no mode");
    if (const char* refused = RefusedDraw(vertices, vertexCount, indices, indexCount))
        return Fail(refused);
    BindTarget(RenderTarget::BackBuffer);
    // Blits and presenting switch programs and blending; they mark the
    // state dirty so it is set again here.
    if (stateDirty_ && !ApplyGlState())
        return false;
    // Bound anew for each draw, since uploads and blits change the texture on the active unit. An
    // id that is no longer found binds texture 0.
    for (int stage = 0; stage < 2; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        const Texture* t = bound_[stage] != kNoTexture ? Find(bound_[stage]) : nullptr;
        glBindTexture(GL_TEXTURE_2D, t != nullptr ? t->name : 0);
    }
    // Unit 0 is left active because Upload and CreateTexture bind to whichever unit is current.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_SCISSOR_TEST);
    // No flip is needed: the picture's row y is also the framebuffer's row y.
    glScissor(clip_.left, clip_.top, clip_.Width(), clip_.Height());
    glBindVertexArray(vao_);
    const GLint first = StreamVertices(vertices, vertexCount);
    if (first < 0)
        return Fail("Draw: too many vertices");
    // Marked before the indices are streamed. Should that fail, some tiles are marked without
    // need, which costs a larger copy later but loses nothing.
    MarkDrawn(prim, vertices, vertexCount, indices, indexCount);
    if (indices != nullptr) {
        const size_t offset = StreamIndices(indices, indexCount);
        if (offset == SIZE_MAX)
            return Fail("Draw: too many indices");
        // `first` is added to each index, so the caller's indices can stay as they are: with first
        // = 500, index 3 reads vertex 503.
        glDrawElementsBaseVertex(PrimitiveOf(prim), indexCount, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(offset), first);
    } else {
        glDrawArrays(PrimitiveOf(prim), first, vertexCount);
    }
    ++stats_.drawCalls;
    stats_.verticesDrawn += static_cast<uint32_t>(vertexCount);
    return CheckGl("Draw");
}

// Appends the vertices to vbo_ and returns the number of the first one, or -1 when they exceed the
// whole buffer or it cannot be mapped. Draw and Blit share the buffer and its fill mark.
GLint GlRenderDevice::StreamVertices(const RenderVertex* vertices, int32_t count) {
    const size_t bytes = size_t(count) * sizeof(RenderVertex);
    if (bytes > kVertexBytes)
        return -1;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (vboUsed_ + bytes > kVertexBytes) {
        // New storage under the same name; draws still under way keep the old one. Writing from
        // the start without this could overwrite vertices GL has yet to read, as the mapping below
        // does not wait.
        glBufferData(GL_ARRAY_BUFFER, kVertexBytes, nullptr, GL_STREAM_DRAW);
        vboUsed_ = 0;
    }
    // Earlier draws never read this range again, so no waiting for them.
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(vboUsed_), GLsizeiptr(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p == nullptr)
        return -1;
    std::memcpy(p, vertices, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    // Exact, since vboUsed_ grows by whole vertices: after 100 vertices the next call returns 100.
    const auto first = GLint(vboUsed_ / sizeof(RenderVertex));
    vboUsed_ += bytes;
    return first;
}

// Works as StreamVertices does, but returns a byte offset, which is what the draw call takes, and
// SIZE_MAX on failure. The buffer is bound into the current vertex array, so Draw binds vao_
// beforehand.
size_t GlRenderDevice::StreamIndices(const uint16_t* indices, int32_t count) {
    const size_t bytes = size_t(count) * sizeof(uint16_t);
    if (bytes > kIndexBytes)
        return SIZE_MAX;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    if (iboUsed_ + bytes > kIndexBytes) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexBytes, nullptr, GL_STREAM_DRAW);
        iboUsed_ = 0;
    }
    void* p = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, GLintptr(iboUsed_), GLsizeiptr(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p == nullptr)
        return SIZE_MAX;
    std::memcpy(p, indices, bytes);
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    const size_t offset = iboUsed_;
    // Keep the next start 4-byte aligned.
    iboUsed_ += (bytes + 3) & ~size_t(3);
    return offset;
}

bool GlRenderDevice::Fill(RenderTarget target, const DeviceRect& screenRect, uint32_t argb) {
    if (!hasMode_)
        return Fail("Fill: no mode");
    const DeviceRect rect = ToPicture(screenRect);
    const DeviceRect lim = Limit(target);
    const int32_t l = std::max(rect.left, lim.left), t = std::max(rect.top, lim.top);
    const int32_t r = std::min(rect.right, lim.right), b = std::min(rect.bottom, lim.bottom);
    // Nothing of the rectangle is inside the limit; that counts as success.
    if (r <= l || b <= t)
        return true;
    // Quantise first: a value the target holds exactly clears the same
    // whichever way the driver rounds.
    if (mode_.bitDepth == 16)
        argb = NativeToArgb(PixelFormat::Rgb565, ArgbToNative(PixelFormat::Rgb565, argb));
    BindTarget(target);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                 1.0f);
    // The target may be a ring, so a rectangle in the picture can lie in up to four places in the
    // texture. A clear keeps to the scissor box, which makes each piece a cheap fill.
    ForRingPieces({l, t, r, b}, Origin(target), pw_, ph_, [](const DeviceRect& piece, DevicePoint stored) {
        glScissor(stored.x, stored.y, piece.Width(), piece.Height());
        glClear(GL_COLOR_BUFFER_BIT);
    });
    // Tiles are counted in picture coordinates, not in stored ones, so the unsplit rectangle is
    // right here.
    MarkDiffer({l, t, r, b});
    return CheckGl("Fill");
}

// Copies within or between the back buffer and the spare. Both rectangles are cut together to the
// picture and the target's limit; when nothing is left the call succeeds without copying.
bool GlRenderDevice::Copy(RenderTarget dst, DevicePoint screenAt, RenderTarget src, const DeviceRect& from) {
    if (!hasMode_)
        return Fail("Copy: no mode");
    DevicePoint at = ToPicture(screenAt);
    DeviceRect f = ToPicture(from);
    if (!ClipCopyRect(at, f, pw_, ph_, Limit(dst)))
        return true;
    // Blits between framebuffers obey the scissor box as well, and a box left by Draw would cut
    // the copy.
    glDisable(GL_SCISSOR_TEST);
    if (src != dst && at.x == f.left && at.y == f.top) {
        // In place between the back buffer and the spare picture: only the
        // tiles where they may differ.
        DifferIn(f, runs_);
        // Bound after DifferIn has listed the runs. The list may be empty, in which case nothing
        // is copied and the two pictures already agree there.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFbo(src));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, TargetFbo(dst));
        for (const DeviceRect& run : runs_)
            CopyPieces(Origin(src), run, Origin(dst), {run.left, run.top});
        // Tiles that f covers in part keep their mark, since they may still differ outside f.
        MarkSame(f);
    } else {
        GLuint readFbo = TargetFbo(src);
        DevicePoint readOrigin = Origin(src);
        if (src == dst) {
            // Overlapping copies go through the temporary target.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
            // GL leaves a blit undefined when its source and destination overlap in one image. The
            // temporary target takes the pixels unrolled and at the same coordinates, so the
            // second copy reads it with origin 0.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tempFbo_);
            CopyPieces(readOrigin, f, {}, {f.left, f.top});
            readFbo = tempFbo_;
            readOrigin = {};
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, TargetFbo(dst));
        CopyPieces(readOrigin, f, Origin(dst), at);
        // The destination now holds pixels from elsewhere, so its tiles may differ from the other
        // picture.
        MarkDiffer({at.x, at.y, at.x + f.Width(), at.y + f.Height()});
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return CheckGl("Copy");
}

// Copies a rectangle between two targets that may each be a ring. The source is split at its wrap,
// and each part is split again where its destination wraps, so one copy takes at most 16 blits.
// The caller binds the read and draw framebuffers and turns the scissor off.
void GlRenderDevice::CopyPieces(DevicePoint readOrigin, const DeviceRect& from, DevicePoint drawOrigin,
                                DevicePoint at) {
    const int32_t w = pw_, h = ph_;
    ForRingPieces(from, readOrigin, w, h, [&](const DeviceRect& part, DevicePoint read) {
        const DeviceRect to{at.x + part.left - from.left, at.y + part.top - from.top,
                            at.x + part.right - from.left, at.y + part.bottom - from.top};
        ForRingPieces(to, drawOrigin, w, h, [&](const DeviceRect& piece, DevicePoint draw) {
            // The inner piece may start some way into the part, and the read position moves on by
            // the same distance.
            const int32_t x = read.x + piece.left - to.left, y = read.y + piece.top - to.top;
            glBlitFramebuffer(x, y, x + piece.Width(), y + piece.Height(), draw.x, draw.y,
                              draw.x + piece.Width(), draw.y + piece.Height(), GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        });
    });
}

// Moves the spare's picture by (dx, dy) by changing where the ring starts. What leaves on one side
// comes back on the other, so the caller has to redraw the strip that came into view.
bool GlRenderDevice::ScrollSpare(int32_t dx, int32_t dy) {
    if (!hasMode_)
        return Fail("ScrollSpare: no mode");
    // Unmoved, the two targets still differ only where they did.
    if (dx == 0 && dy == 0)
        return true;
    // The picture stays where it is stored; it starts elsewhere.
    const int32_t w = pw_, h = ph_;
    // With w = 640 and origin 0, dx = 10 gives -10, then 630: column 10 is now stored at 0, where
    // column 0 was. Adding w before the last remainder keeps the origin from 0 to w - 1, as
    // ForRingPieces needs, for movements either way.
    spareOrigin_.x = ((spareOrigin_.x - dx % w) % w + w) % w;
    spareOrigin_.y = ((spareOrigin_.y - dy % h) % h + h) % h;
    // The back buffer did not move along, so the tiles can no longer tell where the two agree.
    MarkDiffer({0, 0, w, h});
    return true;
}

// Stores the spare from its top left corner again, for Blit and ReadPixels, which treat the target
// as one plain rectangle. The way leads through the temporary target, whose contents are lost. The
// picture itself stays the same, so the tiles keep their marks.
void GlRenderDevice::UnrollSpare() {
    if (spareOrigin_.x == 0 && spareOrigin_.y == 0)
        return;
    const DeviceRect whole{0, 0, pw_, ph_};
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, spareFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tempFbo_);
    CopyPieces(spareOrigin_, whole, {}, {0, 0});
    glBindFramebuffer(GL_READ_FRAMEBUFFER, tempFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spareFbo_);
    glBlitFramebuffer(0, 0, whole.right, whole.bottom, 0, 0, whole.right, whole.bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    spareOrigin_ = {};
}

// Bounds, in the picture and within the clip, of `count` corners starting at `first`; count must
// be at least 1. Corners from x = 10.4 to 20.2 give screen columns 9 up to, but not including, 23.
DeviceRect GlRenderDevice::DrawnBounds(const RenderVertex* vertices, const uint16_t* indices, int32_t first,
                                       int32_t count) const {
    const auto at = [&](int32_t i) -> const RenderVertex& {
        return vertices[indices != nullptr ? indices[first + i] : first + i];
    };
    float minX = at(0).x, maxX = minX, minY = at(0).y, maxY = minY;
    for (int32_t i = 1; i < count; ++i) {
        minX = std::min(minX, at(i).x);
        maxX = std::max(maxX, at(i).x);
        minY = std::min(minY, at(i).y);
        maxY = std::max(maxY, at(i).y);
    }
    constexpr float kFar = 1 << 20;
    // Far coordinates would not fit the conversion to int32_t. The test is turned round so that a
    // NaN bound fails it too, and the whole clip is taken instead.
    if (!(minX > -kFar && minY > -kFar && maxX < kFar && maxY < kFar))
        return clip_;
    // A pixel to spare on every side.
    return Intersect(
        clip_,
        ToPicture({static_cast<int32_t>(std::floor(minX)) - 1, static_cast<int32_t>(std::floor(minY)) - 1,
                   static_cast<int32_t>(std::ceil(maxX)) + 2, static_cast<int32_t>(std::ceil(maxY)) + 2}));
}

void GlRenderDevice::MarkDrawn(Primitive prim, const RenderVertex* vertices, int32_t vertexCount,
                               const uint16_t* indices, int32_t indexCount) {
    const int32_t corners = indices != nullptr ? indexCount : vertexCount;
    const DeviceRect all = DrawnBounds(vertices, indices, 0, corners);
    // A list of triangles far apart (sprites across the screen, the water's
    // blocks) marks each one's tiles, so that the next frame restores the
    // kept picture only there; where every tile of the bounds differs
    // already (a picture drawn whole), the bounds do.
    if (prim != Primitive::TriangleList || AllDiffer(all)) {
        // Also reached with empty bounds, for which AllDiffer is true; MarkDiffer then does
        // nothing.
        MarkDiffer(all);
        return;
    }
    // One or two corners left over at the end make no triangle and are passed over, as GL does.
    for (int32_t t = 0; t + 3 <= corners; t += 3)
        MarkDiffer(DrawnBounds(vertices, indices, t, 3));
}

bool GlRenderDevice::AllDiffer(const DeviceRect& r) const {
    const DeviceRect c = Intersect(r, {0, 0, pw_, ph_});
    // An empty rectangle has no tile that could be unmarked.
    if (c.right <= c.left || c.bottom <= c.top)
        return true;
    // Tiles tx0 up to, but not including, tx1: columns 40 to 100 touch tiles 1, 2 and 3. A zero
    // byte among them is a tile where the pictures are known to agree.
    const int32_t tx0 = c.left / kTile, tx1 = (c.right - 1) / kTile + 1;
    for (int32_t ty = c.top / kTile; ty <= (c.bottom - 1) / kTile; ++ty) {
        const uint8_t* row = differ_.data() + ty * tilesWide_;
        if (std::memchr(row + tx0, 0, size_t(tx1 - tx0)) != nullptr)
            return false;
    }
    return true;
}

// Rounds outwards, so that a tile touched by one pixel counts: columns 30 to 34 mark tiles 0 and
// 1. Marking too much costs time in Copy, while a missed tile would leave old pixels behind.
void GlRenderDevice::MarkDiffer(const DeviceRect& r) {
    const DeviceRect c = Intersect(r, {0, 0, pw_, ph_});
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    for (int32_t ty = c.top / kTile; ty <= (c.bottom - 1) / kTile; ++ty)
        std::fill_n(differ_.begin() + ty * tilesWide_ + c.left / kTile,
                    (c.right - 1) / kTile - c.left / kTile + 1, uint8_t{1});
}

void GlRenderDevice::MarkSame(const DeviceRect& r) {
    // Only the tiles r covers whole (a tile at the right or bottom edge
    // ends with the picture).
    const int32_t tx0 = std::max(r.left, 0) / kTile + (std::max(r.left, 0) % kTile != 0 ? 1 : 0);
    const int32_t ty0 = std::max(r.top, 0) / kTile + (std::max(r.top, 0) % kTile != 0 ? 1 : 0);
    // At the picture's edge the last tile may be narrow and still be covered whole: with a width
    // of 810, r.right = 810 has to give 26, where the division gives 25.
    const int32_t tx1 = r.right >= pw_ ? tilesWide_ : r.right / kTile;
    const int32_t ty1 = r.bottom >= ph_ ? tilesHigh_ : r.bottom / kTile;
    for (int32_t ty = ty0; ty < ty1; ++ty)
        for (int32_t tx = tx0; tx < tx1; ++tx)
            differ_[static_cast<size_t>(ty * tilesWide_ + tx)] = 0;
}

// Lists rectangles that cover the marked tiles within r, without overlap. Tiles 2 and 3 marked in
// the first two rows give one rectangle, 64 to 128 by 0 to 64, so that Copy needs fewer blits.
void GlRenderDevice::DifferIn(const DeviceRect& r, std::vector<DeviceRect>& out) const {
    out.clear();
    const DeviceRect c = Intersect(r, {0, 0, pw_, ph_});
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    // Runs of differing tiles along each row of tiles, a run joined to the
    // one of the row above that spans the same tiles.
    struct Run {
        // A run of tiles, `end` being one past the last. `index` is its rectangle's place in
        // `out`; a pointer would go stale when the vector grows.
        int32_t first, end;
        size_t index;
    };
    std::vector<Run> above, here;
    const int32_t tx0 = c.left / kTile, tx1 = (c.right - 1) / kTile + 1;
    for (int32_t ty = c.top / kTile; ty <= (c.bottom - 1) / kTile; ++ty) {
        here.clear();
        size_t k = 0;
        const uint8_t* row = differ_.data() + ty * tilesWide_;
        for (int32_t tx = tx0; tx < tx1;) {
            if (row[tx] == 0) {
                ++tx;
                continue;
            }
            const int32_t first = tx;
            while (tx < tx1 && row[tx] != 0)
                ++tx;
            // Both rows are ordered from left to right, so k moves on and does not start over for
            // each run.
            while (k < above.size() && above[k].first < first)
                ++k;
            if (k < above.size() && above[k].first == first && above[k].end == tx) {
                // Same tiles as in the row above: its rectangle grows down by one row. A run that
                // starts or ends elsewhere begins a rectangle of its own.
                out[above[k].index].bottom = (ty + 1) * kTile;
                here.push_back(above[k]);
            } else {
                out.push_back({first * kTile, ty * kTile, tx * kTile, (ty + 1) * kTile});
                here.push_back({first, tx, out.size() - 1});
            }
        }
        std::swap(above, here);
    }
    // Tiles reach past the rectangle asked for, and past the picture at its edges.
    for (DeviceRect& run : out)
        run = Intersect(run, c);
}

// Copies a part of a texture to a target pixel by pixel, without scaling or blending. TakeBlit may
// change `at` and `f`; what follows uses these rather than the parameters.
bool GlRenderDevice::Blit(RenderTarget dst, DevicePoint screenAt, TextureId src, const DeviceRect& from,
                          bool useKey) {
    const Texture* t = Find(src);
    DevicePoint at = screenAt;
    DeviceRect f = from;
    bool visible = false;
    if (!TakeBlit(t, at, f, Limit(dst), visible))
        return false;
    if (!visible)
        return true;
    const float x0 = static_cast<float>(at.x), y0 = static_cast<float>(at.y);
    const float x1 = x0 + static_cast<float>(f.Width()), y1 = y0 + static_cast<float>(f.Height());
    // Positions on pixel corners: -0.5 undoes the shift of the vertex shader.
    auto v = [](float x, float y, float u, float vv) {
        return RenderVertex{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFFu, u, vv, 0, 0};
    };
    // Texture coordinates are counted in texels. At the centre of the first pixel u is f.left +
    // 0.5, which the shader's floor turns into texel f.left.
    const float u0 = static_cast<float>(f.left), v0 = static_cast<float>(f.top);
    const float u1 = static_cast<float>(f.right), v1 = static_cast<float>(f.bottom);
    const RenderVertex quad[4] = {v(x0, y0, u0, v0), v(x1, y0, u1, v0), v(x0, y1, u0, v1), v(x1, y1, u1, v1)};
    // The quad is drawn in one go and cannot follow the ring's wrap. UnrollSpare binds other
    // framebuffers, so it has to come before BindTarget.
    if (dst == RenderTarget::Spare)
        UnrollSpare();
    MarkDiffer({at.x, at.y, at.x + f.Width(), at.y + f.Height()});
    BindTarget(dst);
    glUseProgram(blit_.name);
    glUniform2f(blit_.U("uSize"), static_cast<float>(pw_), static_cast<float>(ph_));
    glUniform2f(blit_.U("uShift"), 0.0f, 0.0f);
    // The key counts when the caller asks for it and the texture has one; otherwise keyed pixels
    // are copied with their colour.
    glUniform1i(blit_.U("uUseKey"), useKey && t->keyed ? 1 : 0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glBindSampler(0, pointSampler_);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, StreamVertices(quad, 4), 4);
    // The program, blending and the sampler on unit 0 were changed here, so the next Draw must set
    // its own again.
    stateDirty_ = true;
    return CheckGl("Blit");
}

bool GlRenderDevice::Finish() {
    // Returns once GL has carried out the commands given so far.
    glFinish();
    return CheckGl("Finish");
}

// Shows the screen's part of the back buffer in the window, by a plain copy when neither scaling
// nor gamma is needed and by a drawn quad otherwise. The back buffer keeps its contents.
bool GlRenderDevice::Present(bool vsync) {
    if (!hasMode_)
        return Fail("Present: no mode");
    // Set at the first presentation after SetMode and whenever the caller's choice changes, not
    // for each frame.
    if (!swapIntervalSet_ || swapVsync_ != vsync) {
        Sdl().GL_SetSwapInterval(vsync ? 1 : 0);
        swapIntervalSet_ = true;
        swapVsync_ = vsync;
    }
    int w = 0, h = 0;
    Sdl().GL_GetDrawableSize(window_.Handle(), &w, &h);
    const DeviceRect pic = window_.PictureRect();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Only the bars beside a picture that does not fill the window need
    // clearing; the picture covers the rest.
    if (pic.left > 0 || pic.top > 0 || pic.right < w || pic.bottom < h) {
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // One picture pixel for one window pixel. This also decides below between point and linear
    // sampling and, in a 16-bit mode, the number of levels a channel has.
    const bool exact = pic.Width() == mode_.width && pic.Height() == mode_.height;
    if (exact && identityGamma_) {
        // Unscaled through an identity ramp the picture is copied as it
        // stands, turned upright for the window: far cheaper than drawing
        // it on a software rasteriser.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        // The window's rows count from the bottom, so the destination runs from high to low: with
        // h = 600 and a picture filling the window, row 0 goes to the top at 600 and the last row
        // to 0.
        glBlitFramebuffer(shown_.x, shown_.y, shown_.x + mode_.width, shown_.y + mode_.height, pic.left,
                          h - pic.top, pic.right, h - pic.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glViewport(pic.left, h - pic.bottom, pic.Width(), pic.Height());
        // Through an identity ramp the lookups change nothing: the plain
        // program samples the picture alike and leaves them out.
        Program& present = identityGamma_ ? presentPlain_ : present_;
        glUseProgram(present.name);
        // The shown part as fractions of the texture, since the picture may have a margin around
        // the screen. A screen of 800 in a picture 1000 wide that starts at 100 gives 0.1 and 0.8.
        glUniform4f(present.U("uShown"), static_cast<float>(shown_.x) / static_cast<float>(pw_),
                    static_cast<float>(shown_.y) / static_cast<float>(ph_),
                    static_cast<float>(mode_.width) / static_cast<float>(pw_),
                    static_cast<float>(mode_.height) / static_cast<float>(ph_));
        // Scaled, the filtered values fall between the levels.
        if (mode_.bitDepth == 16 && exact)
            glUniform3f(present.U("uLevels"), 31.0f, 63.0f, 31.0f);
        else
            glUniform3f(present.U("uLevels"), 255.0f, 255.0f, 255.0f);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, gammaTex_);
        glBindSampler(2, pointSampler_);
        // Back to unit 0, which the picture needs here and later uploads expect.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, backTex_);
        // samplers_[2] is linear and clamped, which smooths a scaled picture.
        glBindSampler(0, exact ? pointSampler_ : samplers_[2]);
        glBindVertexArray(vao_);
        // The shader reads no attributes, but the core profile still wants a vertex array bound
        // for a draw.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    Sdl().GL_SwapWindow(window_.Handle());
    // Marked on both paths, though it is the drawn one that changes the program, blending and
    // samplers.
    stateDirty_ = true;
    return CheckGl("Present");
}

// Loads the ramp into its texture. It acts when the picture is presented, so the back buffer and
// what ReadPixels returns stay without it.
bool GlRenderDevice::SetGamma(const GammaRamp& ramp) {
    std::vector<uint16_t> texels(256 * 4);
    for (int i = 0; i < 256; ++i) {
        texels[i * 4 + 0] = ramp.red[i];
        texels[i * 4 + 1] = ramp.green[i];
        texels[i * 4 + 2] = ramp.blue[i];
        texels[i * 4 + 3] = 0xFFFF;
    }
    glBindTexture(GL_TEXTURE_2D, gammaTex_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
    if (!CheckGl("SetGamma"))
        return false;
    const GammaRamp identity = GammaRamp::Identity();
    // Updated after the upload has succeeded, so that the flag matches the texture. Present leaves
    // out the lookups while it is set.
    identityGamma_ = ramp.red == identity.red && ramp.green == identity.green && ramp.blue == identity.blue;
    return true;
}

// Reads a rectangle in screen coordinates as opaque ARGB, top row first; no flip is needed because
// the targets are stored that way. A refused call leaves `argb` alone, otherwise its old contents
// are replaced.
bool GlRenderDevice::ReadPixels(RenderTarget target, const DeviceRect& screenRect,
                                std::vector<uint32_t>& argb) {
    if (!hasMode_)
        return Fail("ReadPixels: no mode");
    const DeviceRect rect = ToPicture(screenRect);
    if (const char* refused = RefusedRead(rect, {0, 0, pw_, ph_}))
        return Fail(refused);
    const size_t n = static_cast<size_t>(rect.Width()) * rect.Height();
    if (target == RenderTarget::Spare)
        UnrollSpare();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFbo(target));
    argb.assign(n, 0);
    if (mode_.bitDepth == 16) {
        // Read in the target's own format and widened by NativeToArgb, as Fill does with its
        // colour, rather than by the driver, whose rounding may differ.
        std::vector<uint16_t> px(n);
        glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     px.data());
        for (size_t i = 0; i < n; ++i)
            argb[i] = NativeToArgb(PixelFormat::Rgb565, px[i]);
    } else {
        glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb.data());
        // The alpha stored in the target is of no interest to the caller: 0x00123456 becomes
        // 0xFF123456.
        for (uint32_t& p : argb)
            p |= 0xFF000000u;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return CheckGl("ReadPixels");
}

} // namespace plat

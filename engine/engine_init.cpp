/*
 * Brings the engine up on a render device and takes it down again, and gives callers access to the
 * settings in the one shared state. Starting begins with a full release, so a second start finds
 * no surfaces, layers or counters from the first. The device, its capabilities and the pixel
 * formats are put in place before the display mode is set, and a refused mode releases everything
 * again. The release keeps the device until the end because its earlier steps still draw, unbind
 * and free through it.
 */
#include "engine/asset_caches.h"
#include "engine/bitmap_font.h"
#include "engine/device_setup.h"
#include "engine/display_devices.h"
#include "engine/draw_layers.h"
#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "platform/message.h"
#include "platform/render_device.h"

#include <cstdio>

namespace Engine {

// The device pointer is kept but not owned: ReleaseEngine still calls the device and then just
// clears the pointer, so the caller must keep the device alive until then.
bool EngineInit(plat::RenderDevice* device, const std::array<uint8_t, 16>& deviceGuid,
                const DisplayMode& mode) {
    ReleaseEngine();
    EngineState& s = State();
    // No swap files are ever written, so there is nothing to delete from the
    // temporary folder (which other programs share).
    EnumerateDisplayDevices();
    s.deviceGuid = deviceGuid;
    // Layer 0 gets room for 4096 items and the other fifteen for 32 each. These are reservations,
    // not limits: the lists grow past them.
    Layer(0)->items.reserve(4096);
    for (int32_t n = 1; n < kDrawLayerCount; ++n)
        Layer(n)->items.reserve(32);
    BitmapFonts().reserve(4);
    // ReleaseEngine has already cleared the started flag, so after this refusal CheckModeChange
    // answers 2.
    if (!device) {
        ReportError(EngineResult::kNotInitialized, 6644);
        return false;
    }
    s.device = device;
    const plat::RenderCaps& caps = device->Caps();
    s.caps.texturePow2 = caps.pow2Only;
    s.caps.textureSquareOnly = caps.squareOnly;
    s.caps.textureNonPow2Conditional = caps.nonPow2Conditional;
    s.caps.maxTextureWidth = caps.maxTextureWidth;
    s.caps.maxTextureHeight = caps.maxTextureHeight;
    s.caps.alphaGreaterEqual = caps.alphaCompares & plat::AlphaCompareBit(plat::CompareFunc::GreaterEqual);
    s.caps.alphaGreater = caps.alphaCompares & plat::AlphaCompareBit(plat::CompareFunc::Greater);
    s.caps.alphaLessEqual = caps.alphaCompares & plat::AlphaCompareBit(plat::CompareFunc::LessEqual);
    s.caps.alphaLess = caps.alphaCompares & plat::AlphaCompareBit(plat::CompareFunc::Less);
    s.gdiTextInSystemMemory = 1;
    ResetPixelFormats();
    s.started = true;
    s.lastPresent = ReadTimestamp();
    if (!SetDisplayMode(mode)) {
        ReleaseEngine();
        return false;
    }
    return true;
}

void ReleaseEngine() {
    EngineState& s = State();
    {
        // The mutex is recursive, so a function called from here may lock it again on the same
        // thread.
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        // Quads still waiting are sent while the device and their textures exist.
        FlushQuads();
        FreeLayers();
        s.cachedStateBlock = -1;
        s.stageSurface = {};
        ReleaseAssetCaches();
        FreeFontList();
        ClearFrameCache();
        if (s.device) {
            // The three texture stages are unbound before the textures themselves are released
            // below.
            for (int stage = 0; stage < 3; ++stage)
                s.device->BindTexture(stage, plat::kNoTexture);
        }
        ResetTextureTable();
        ReleaseStateBlocks();
        ReleaseDisplayTargets();
        s.cursor = CursorState{};
        // The engine gives up its own surfaces before the sweep below, so that the sweep counts
        // what other owners left behind.
        for (Surface** field : {&s.cursorSave, &s.spareSurface, &s.backBuffer})
            ReleaseSurfaceField(field);
        if (s.device) {
            // Whatever is still alive was never released by its owner.
            int32_t leaked = 0;
            while (!s.liveSurfaces.empty()) {
                Surface* left = s.liveSurfaces.back();
                ++leaked;
                // One reference is left whatever the count was, so that a single release frees the
                // surface. The loop ends only because that release also takes the surface off the
                // live list.
                left->refs = 1;
                ReleaseSurface(left);
            }
            if (leaked != 0)
                plat::ShowMessage("Released additional Surfaces!", "Engine");
        }
        // With every surface gone the byte totals should be back at zero; a remainder is shown and
        // then cleared, so that the next start counts from zero.
        if (!s.memory.IsZero()) {
            char text[160];
            std::snprintf(text, sizeof text, "Surface Memory: Texture: %lld, Video: %lld, System: %lld",
                          static_cast<long long>(s.memory.textureBytes),
                          static_cast<long long>(s.memory.videoBytes),
                          static_cast<long long>(s.memory.systemBytes));
            plat::ShowMessage(text, "Engine");
            s.memory = SurfaceMemory{};
        }
        s.device = nullptr;
        s.started = false;
        s.targetCleared = false;
        ForgetFrame();
        s.framesPresented = 0;
        s.textureChanges = 0;
        s.sortedCount = 0;
    }
}

bool Release() {
    ReleaseEngine();
    return true;
}

// 0 means the engine has a device and is started, 2 that it is not ready.
int32_t CheckModeChange() {
    // The devices never lose the display to another program.
    return State().device && State().started ? 0 : 2;
}

// This and the next three functions hand out the address of the field itself, so a write through
// the pointer changes the engine's setting directly.
uint8_t* StatsOverlayFlag() {
    return &State().statsOverlay;
}
uint8_t* VSyncFlag() {
    return &State().vsync;
}
uint8_t* FlipToGdiFlag() {
    return &State().flipToGdi;
}
uint8_t* UseVertexBufferFlag() {
    return &State().useVertexBuffer;
}

const DeviceCaps* GetDeviceCaps() {
    return &State().caps;
}

bool Is32BitWith8888() {
    const EngineState& s = State();
    return s.mode.bitsPerPixel == 32 && s.formats[kFormat8888].supported;
}

// Without a device both outputs are left as they were.
bool GetDisplayMode(std::array<uint8_t, 16>* guid, DisplayMode* mode) {
    const EngineState& s = State();
    if (!s.device)
        return false;
    *guid = s.deviceGuid;
    *mode = s.mode;
    return true;
}

void GetScreenSize(int32_t* width, int32_t* height) {
    *width = State().mode.width;
    *height = State().mode.height;
}

bool SetWindowPosition(int32_t x, int32_t y) {
    State().windowX = x;
    State().windowY = y;
    return true;
}

} // namespace Engine

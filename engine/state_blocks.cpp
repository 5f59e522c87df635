/*
 * Turns a state block index into a full render state, records all 320 states in one table and
 * hands them to the render device on demand. CreateDevice reads the device's capabilities first
 * and then records the table, because a block's alpha test depends on them. The inline checks in
 * the header compare with cachedStateBlock and stageSurface and come here only for a change.
 * Batched quads are then flushed before the device is touched, and the cached value follows only
 * once the device has accepted, so a refused change is tried again.
 */
#include "engine/state_blocks.h"
#include "engine/device_setup.h"
#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/quad_draw.h"
#include "engine/surface.h"

#include <array>

namespace Engine {

namespace {

// Source lines of the error reports, one per call site.
constexpr int32_t kLineCreateDevice = 3930;
constexpr int32_t kLineApplyStateBlock = 3416;
constexpr int32_t kLineSetTexture = 3389;
constexpr int32_t kLineEnd2D = 4134;
constexpr int32_t kLineBegin2D = 4148;
constexpr int32_t kLineFinish = 4174;

std::array<plat::RenderState, kStateBlockCount> gBlocks;
bool gRecorded = false;

} // namespace

// Unpacks the index in the reverse order of StateBlockIndex, with wrap in the lowest bit and blend
// above bit 5. Index 101 is 64 + 32 + 4 + 1: blend 1, alpha test, point filter, texture mode 1, no
// tint, wrap. An index out of range gives a default state.
plat::RenderState ResolveStateBlock(int32_t index, const DeviceCaps& caps) {
    using plat::BlendFactor;
    using plat::CompareFunc;
    plat::RenderState s;
    if (index < 0 || index >= kStateBlockCount)
        return s;
    const bool wrap = index & 1;
    const bool tint = (index >> 1) & 1;
    const int texMode = (index >> 2) & 3;
    const bool linear = (index >> 4) & 1;
    const bool alphaTest = (index >> 5) & 1;
    const int blend = index >> 6;

    // Cases 1 to 4 assign a whole new state, which resets the other fields, so the alpha test,
    // filter and texture fields have to be set after the switch.
    switch (blend) {
    case 0:
        s.blendEnable = false;
        break;
    case 1:
        s = {.blendEnable = true, .srcBlend = BlendFactor::SrcAlpha, .dstBlend = BlendFactor::InvSrcAlpha};
        break;
    case 2:
        s = {.blendEnable = true, .srcBlend = BlendFactor::One, .dstBlend = BlendFactor::InvSrcAlpha};
        break;
    case 3:
        s = {.blendEnable = true, .srcBlend = BlendFactor::InvSrcAlpha, .dstBlend = BlendFactor::SrcAlpha};
        break;
    default:
        // Colour multiply. Blending is switched on here as well, so the
        // block does not depend on which block was applied before it.
        s = {.blendEnable = true, .srcBlend = BlendFactor::DestColor, .dstBlend = BlendFactor::Zero};
        break;
    }

    if (alphaTest) {
        // Blend 3 weighs the source by inverse alpha, so there the test refuses alpha 255; in the
        // other modes it refuses alpha 0. The two functions of a pair pass the same values: at
        // most 254 equals below 255, and at least 1 equals above 0. With neither supported the
        // test is not switched on.
        if (blend == 3) {
            if (caps.alphaLessEqual)
                s.alphaTestEnable = true, s.alphaFunc = CompareFunc::LessEqual, s.alphaRef = 254;
            else if (caps.alphaLess)
                s.alphaTestEnable = true, s.alphaFunc = CompareFunc::Less, s.alphaRef = 255;
        } else {
            if (caps.alphaGreaterEqual)
                s.alphaTestEnable = true, s.alphaFunc = CompareFunc::GreaterEqual, s.alphaRef = 1;
            else if (caps.alphaGreater)
                s.alphaTestEnable = true, s.alphaFunc = CompareFunc::Greater, s.alphaRef = 0;
        }
    }
    if (!s.alphaTestEnable)
        s.alphaFunc = CompareFunc::Always, s.alphaRef = 0;

    s.linearFilter = linear;
    s.textureMode = static_cast<uint8_t>(texMode);
    // Without a texture the vertex colour is drawn as it is.
    s.tint = texMode != 0 && tint;
    // Under colour multiply a tinted single texture adds the vertex colour.
    s.tintAdd = s.tint && blend == 4 && texMode == 1;
    s.wrap = wrap;
    return s;
}

DeviceCaps CapsFromDevice(const plat::RenderCaps& c) {
    using plat::AlphaCompareBit;
    using plat::CompareFunc;
    DeviceCaps d;
    d.texturePow2 = c.pow2Only;
    d.textureSquareOnly = c.squareOnly;
    d.textureNonPow2Conditional = c.nonPow2Conditional;
    d.maxTextureWidth = c.maxTextureWidth;
    d.maxTextureHeight = c.maxTextureHeight;
    d.alphaGreaterEqual = (c.alphaCompares & AlphaCompareBit(CompareFunc::GreaterEqual)) != 0;
    d.alphaGreater = (c.alphaCompares & AlphaCompareBit(CompareFunc::Greater)) != 0;
    d.alphaLessEqual = (c.alphaCompares & AlphaCompareBit(CompareFunc::LessEqual)) != 0;
    d.alphaLess = (c.alphaCompares & AlphaCompareBit(CompareFunc::Less)) != 0;
    d.canCalibrateGamma = c.hasGamma;
    d.no2DDuring3DScene = false;
    return d;
}

// Blend 1 multiplies the source by alpha 0 and keeps the picture in full, while under blend 3 such
// a texel replaces it. Otherwise the alpha test decides, and it counts only if the device has a
// function ResolveStateBlock can pick: handle 164 (blend 2, alpha test, texture mode 1) depends on
// that.
bool ClearTexelsKeepPicture(int32_t handle) {
    if (handle < 0 || handle >= kStateBlockCount || ((handle >> 2) & 3) != 1)
        return false;
    const int32_t blend = handle >> 6;
    const bool alphaTest = ((handle >> 5) & 1) != 0;
    const DeviceCaps& caps = State().caps;
    return blend == 1 || (alphaTest && blend != 3 && (caps.alphaGreaterEqual || caps.alphaGreater));
}

bool CheckBlend(int32_t blend, int32_t line) {
    if (blend >= 0 && blend < kBlendModeCount)
        return true;
    ReportError(EngineResult::kInvalidArg, line);
    return false;
}

bool CreateDevice() {
    EngineState& s = State();
    if (s.device == nullptr) {
        ReportError(EngineResult::kNotInitialized, kLineCreateDevice);
        return false;
    }
    // The stages are unbound on the device and in stageSurface together, so that SetStageTexture
    // does not take an old surface for bound.
    for (int32_t stage = 0; stage < 3; ++stage) {
        s.device->BindTexture(stage, plat::kNoTexture);
        s.stageSurface[size_t(stage)] = nullptr;
    }
    s.caps = CapsFromDevice(s.device->Caps());
    return RecordStateBlocks();
}

bool RecordStateBlocks() {
    const EngineState& s = State();
    for (int32_t i = 0; i < kStateBlockCount; ++i)
        gBlocks[size_t(i)] = ResolveStateBlock(i, s.caps);
    gRecorded = true;
    // The table may now hold another state under the same index, so the next ApplyStateBlock must
    // reach the device.
    State().cachedStateBlock = -1;
    return true;
}

bool StateBlocksRecorded() {
    return gRecorded;
}

// The table keeps its contents. Clearing the flag makes ApplyNewStateBlock refuse, and forgetting
// the last handle keeps the inline check from accepting that handle before it gets there.
void ReleaseStateBlocks() {
    gRecorded = false;
    State().cachedStateBlock = -1;
}

const plat::RenderState& RecordedStateBlock(int32_t index) {
    return gBlocks[size_t(index >= 0 && index < kStateBlockCount ? index : 0)];
}

bool detail::ApplyNewStateBlock(int32_t handle) {
    EngineState& s = State();
    if (handle < 0 || handle >= kStateBlockCount || !gRecorded || s.device == nullptr) {
        ReportError(EngineResult::kInvalidArg, kLineApplyStateBlock);
        return false;
    }
    FlushQuads(); // batched quads belong to the configuration before
    if (!s.device->ApplyState(gBlocks[size_t(handle)])) {
        ReportError(EngineResult::kFail, kLineApplyStateBlock);
        return false;
    }
    s.cachedStateBlock = handle;
    return true;
}

bool detail::BindNewStageTexture(const Surface* surface, int32_t stage) {
    EngineState& s = State();
    if (stage < 0 || stage >= int32_t(s.stageSurface.size())) {
        ReportError(EngineResult::kInvalidArg, kLineSetTexture);
        return false;
    }
    FlushQuads();
    if (s.device == nullptr ||
        !s.device->BindTexture(stage, surface ? surface->deviceTexture : plat::kNoTexture))
        return CheckResult(EngineResult::kFail, kLineSetTexture, const_cast<Surface*>(surface));
    s.stageSurface[size_t(stage)] = surface;
    // Unbinding, or binding a surface with no texture record, leaves the stage's earlier record in
    // place.
    if (surface != nullptr && surface->hasTextureRecord)
        s.stageRecord[size_t(stage)] = surface->texture;
    ++s.textureChanges;
    return true;
}

bool EndScene() {
    EngineState& s = State();
    FlushQuads();
    // Forgotten even when the device is missing or refuses, so the next block used after a scene
    // is sent anew.
    s.cachedStateBlock = -1;
    return s.device != nullptr && s.device->EndScene();
}

// A device that draws no 2D inside a 3D scene ends the scene before 2D and
// begins it again after: the scene's step, reported at the line on failure.
static bool StepSceneAround2D(bool (plat::RenderDevice::*step)(), int32_t line) {
    EngineState& s = State();
    if (!s.caps.no2DDuring3DScene)
        return true;
    if (s.device == nullptr || !(s.device->*step)()) {
        ReportError(EngineResult::kFail, line);
        return false;
    }
    return true;
}

bool End2D() {
    return StepSceneAround2D(&plat::RenderDevice::EndScene, kLineEnd2D);
}

bool Begin2D() {
    return StepSceneAround2D(&plat::RenderDevice::BeginScene, kLineBegin2D);
}

int32_t Finish3DPipeline() {
    EngineState& s = State();
    if (s.device == nullptr || !s.device->Finish()) {
        CheckResult(EngineResult::kFail, kLineFinish, s.backBuffer);
        return EngineResult::kFail;
    }
    return EngineResult::kOk;
}

} // namespace Engine

/*
 * Tests the arguments of device calls and answers with a fixed message naming the call, or nullptr
 * when they pass. The functions keep no state and call none of each other, so they may be used in
 * any order.
 */
#include "platform/device_checks.h"

namespace plat {

const char* RefusedMode(const VideoMode& mode) {
    if (mode.width < 1 || mode.height < 1 || mode.width > kMaxDeviceSide || mode.height > kMaxDeviceSide)
        return "SetMode: bad size";
    if (mode.bitDepth != 16 && mode.bitDepth != 32)
        return "SetMode: only 16 and 32 bits";
    return nullptr;
}

const char* RefusedMargin(int32_t margin) {
    return margin < 0 || margin > kMaxPictureMargin ? "SetPictureMargin: bad margin" : nullptr;
}

// With a margin of 512, x and y may each run from 0 to 1024, both ends included.
const char* RefusedOrigin(DevicePoint origin, int32_t margin) {
    if (origin.x < 0 || origin.y < 0 || origin.x > 2 * margin || origin.y > 2 * margin)
        return "SetScreenOrigin: outside the picture";
    return nullptr;
}

const char* RefusedTexture(int32_t width, int32_t height, PixelFormat format) {
    if (width < 1 || height < 1 || width > kMaxDeviceSide || height > kMaxDeviceSide ||
        static_cast<int>(format) >= kPixelFormatCount)
        return "CreateTexture: bad size or format";
    return nullptr;
}

const char* RefusedState(const RenderState& state) {
    return state.textureMode > 3 ? "ApplyState: bad texture mode" : nullptr;
}

const char* RefusedStage(int stage) {
    return stage < 0 || stage >= kTextureStages ? "BindTexture: bad stage" : nullptr;
}

const char* RefusedDraw(const RenderVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                        int32_t indexCount) {
    if (vertices == nullptr || vertexCount < 1 || (indices != nullptr && indexCount < 1))
        return "Draw: no vertices";
    // Without indices, indexCount is ignored. Otherwise the whole list is walked: with 4 vertices,
    // index 3 passes and 4 is refused.
    if (indices != nullptr)
        for (int32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return "Draw: index past the vertices";
    return nullptr;
}

// Edges may coincide with those of the bounds. A rectangle with left 5 and right 3 can pass the
// edge tests, so its size is tested too.
const char* RefusedRead(const DeviceRect& rect, const DeviceRect& bounds) {
    if (rect.left < bounds.left || rect.top < bounds.top || rect.right > bounds.right ||
        rect.bottom > bounds.bottom || rect.Width() < 1 || rect.Height() < 1)
        return "ReadPixels: rectangle outside the target";
    return nullptr;
}

} // namespace plat

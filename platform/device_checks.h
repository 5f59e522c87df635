// The argument checks that every render device makes alike, so that the
// devices refuse the same calls with the same messages. Each gives the
// message of the refusal, or nullptr when the arguments are sound.
#pragma once

#include "platform/render_device.h"

#include <cstdint>

namespace plat {

// The largest side of a screen or a texture, and the widest margin kept
// around the screen.
inline constexpr int32_t kMaxDeviceSide = 16384;
inline constexpr int32_t kMaxPictureMargin = 512;

const char* RefusedMode(const VideoMode& mode);
const char* RefusedMargin(int32_t margin);
// Where the screen's top-left corner may lie in a picture of this margin.
const char* RefusedOrigin(DevicePoint origin, int32_t margin);
const char* RefusedTexture(int32_t width, int32_t height, PixelFormat format);
const char* RefusedState(const RenderState& state);
const char* RefusedStage(int stage);
// The vertices and indices of a draw: some of each, no index past the vertices.
const char* RefusedDraw(const RenderVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                        int32_t indexCount);
// A rectangle to read: not empty and within the target's bounds.
const char* RefusedRead(const DeviceRect& rect, const DeviceRect& bounds);

} // namespace plat

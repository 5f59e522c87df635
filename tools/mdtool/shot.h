// The screenshot commands' device and output: the device they draw on and
// the back buffer read from it written as a PNG file.
#pragma once

#include "platform/render_device.h"
#include "platform/video/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mdtool {

// The GL device in a hidden window of the off-screen video driver (unless
// the caller chose another driver) titled `title`, or the Null device;
// null, with the reason in `error`, when it cannot be made.
std::unique_ptr<plat::RenderDevice> OpenShotDevice(bool gl, plat::Window& window, const char* title,
                                                   int32_t width, int32_t height, std::string& error);

// Writes the pixels read back from a frame to `out` as a PNG: 0, or 1
// after a line saying why: the frame was not drawn (`drawError`), the back
// buffer not read, or the file not written.
int WriteShot(bool drawn, const std::string& drawError, bool read, const std::vector<uint32_t>& pixels,
              int32_t width, int32_t height, const std::string& out);

} // namespace mdtool

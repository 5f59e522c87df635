/*
 * Opens the device a picture is drawn on, Null or GL, and turns the pixels read back from it into
 * a PNG file and an exit status.
 */
#include "tools/mdtool/shot.h"

#include "platform/file.h"
#include "platform/null_render_device.h"
#include "platform/video/gl_render_device.h"
#include "tools/mdtool/command.h"
#include "tools/mdtool/png_encode.h"

namespace mdtool {

std::unique_ptr<plat::RenderDevice> OpenShotDevice(bool gl, plat::Window& window, const char* title,
                                                   int32_t width, int32_t height, std::string& error) {
    if (!gl)
        return plat::MakeNullRenderDevice();
    // Comes before Open, so that the preference holds when the window is made.
    plat::PreferOffscreenVideo();
    if (!window.Open(title, width, height, false, true)) {
        error = window.Error();
        return nullptr;
    }
    return plat::MakeGlRenderDevice(window, &error);
}

int WriteShot(bool drawn, const std::string& drawError, bool read, const std::vector<uint32_t>& pixels,
              int32_t width, int32_t height, const std::string& out) {
    // The earliest failure is the one reported, since the later results depend on it.
    if (!drawn)
        return Fail(drawError);
    if (!read)
        return Fail("cannot read the back buffer");
    std::vector<uint8_t> png;
    if (!EncodePngImage(pixels, width, height, png) ||
        !plat::WriteFileAtomically(out, png.data(), png.size()))
        return Fail("cannot write " + out);
    return 0;
}

} // namespace mdtool

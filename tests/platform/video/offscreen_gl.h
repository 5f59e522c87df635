// A GL render device on the one off-screen window of the video tests: for
// the tests that draw through OpenGL without a display.
#pragma once

#include "platform/video/window.h"

#include <SDL.h>

#include <memory>
#include <string>

// A GL render device on the process's off-screen 320 x 240 window, opened
// on first use and kept until exit (the GL driver stays loaded until then);
// null with the reason when the window or the device cannot be made.
inline std::unique_ptr<plat::RenderDevice> OffscreenGlDevice(std::string& error) {
    static plat::Window* window = new plat::Window;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!window->IsOpen() && !window->Open("gl test", 320, 240, false, true)) {
        error = window->Error();
        return nullptr;
    }
    return plat::MakeGlRenderDevice(*window, &error);
}

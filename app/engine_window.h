// The window, the GL device and the engine that the demonstration programs
// and the world view run in: 1024 x 768 at 16 bits, opened together and
// closed together.
#pragma once

#include "engine/display_mode.h"
#include "platform/render_device.h"
#include "platform/video/window.h"

#include <memory>

class EngineWindow {
public:
    // Opens the window under the title, makes its GL device and starts the
    // engine on it; false after a line "<program>: <reason>" on stderr.
    bool Open(const char* title, bool fullScreen, const char* program);
    // Releases the engine, then the device, then the window.
    void Close();

    const DisplayMode& Mode() const { return mode_; }
    plat::Window& SystemWindow() { return window_; }

private:
    DisplayMode mode_{};
    plat::Window window_;
    std::unique_ptr<plat::RenderDevice> device_;
};

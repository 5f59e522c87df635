/*
 * Brings up the window, the GL device made on it and the engine started on that device, where each
 * step needs the one before and the first failure ends the start.
 */
#include "app/engine_window.h"

#include "engine/frame.h"

#include <cstdio>
#include <string>

bool EngineWindow::Open(const char* title, bool fullScreen, const char* program) {
    mode_ = {1024, 768, 16, 60, uint8_t(fullScreen ? 1 : 0)};
    if (!window_.Open(title, mode_.width, mode_.height, fullScreen, false)) {
        std::fprintf(stderr, "%s: %s\n", program, window_.Error().c_str());
        return false;
    }
    std::string error;
    device_ = plat::MakeGlRenderDevice(window_, &error);
    if (!device_) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    if (!Engine::EngineInit(device_.get(), {}, mode_)) {
        std::fprintf(stderr, "%s: the engine did not start\n", program);
        return false;
    }
    return true;
}

// Undoes Open backwards: the engine was given a plain pointer to the device, and the device was
// made on the window.
void EngineWindow::Close() {
    Engine::ReleaseEngine();
    device_.reset();
    window_.Close();
}

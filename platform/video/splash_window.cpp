#include "platform/video/splash_window.h"

#include "platform/sdl/sdl_library.h"

#include <cstring>

namespace plat {
namespace {

// The longest wait for the window system to show the splash window.
constexpr uint32_t kMostMapWaitMs = 200;

} // namespace

SplashWindow::~SplashWindow() {
    Close();
}

bool SplashWindow::Open(const std::string& bmpPath, int32_t width, int32_t height) {
    Close();
    if (!LoadSdl())
        return false;
    const SdlFunctions& sdl = Sdl();
    SDL_Surface* picture = sdl.LoadBMP_RW(sdl.RWFromFile(bmpPath.c_str(), "rb"), 1);
    if (picture == nullptr)
        return false;
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sdl.FreeSurface(picture);
        return false;
    }
    // The picture goes straight to the window system, not through a GL
    // renderer whose context the program's own window would then meet.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = sdl.CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (window_ == nullptr) {
        sdl.FreeSurface(picture);
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A picture put before the window system maps the window is lost: wait
    // (briefly) for the window to be shown on the screen first.
    const uint32_t id = sdl.GetWindowID(window_);
    for (const uint32_t until = sdl.GetTicks() + kMostMapWaitMs; !SDL_TICKS_PASSED(sdl.GetTicks(), until);) {
        sdl.PumpEvents();
        SDL_Event event;
        bool exposed = false;
        while (sdl.PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
            exposed |= event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_EXPOSED;
        if (exposed)
            break;
        sdl.Delay(2);
    }
    SDL_Surface* surface = sdl.GetWindowSurface(window_);
    if (surface == nullptr) {
        sdl.FreeSurface(picture);
        Close();
        return false;
    }
    sdl.FillRect(surface, nullptr, sdl.MapRGB(surface->format, 0, 0, 0));
    SDL_Rect to{0, 0, width, height};
    sdl.UpperBlit(picture, nullptr, surface, &to);
    sdl.FreeSurface(picture);
    sdl.UpdateWindowSurface(window_);
    // The window manager maps the window on the next look at the events.
    sdl.PumpEvents();
    return true;
}

void SplashWindow::Raise() {
    if (window_ == nullptr)
        return;
    const SdlFunctions& sdl = Sdl();
    sdl.RaiseWindow(window_);
    sdl.UpdateWindowSurface(window_);
    sdl.PumpEvents();
}

void SplashWindow::Close() {
    if (window_ == nullptr)
        return;
    const SdlFunctions& sdl = Sdl();
    sdl.DestroyWindow(window_);
    window_ = nullptr;
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t SplashWindow::ShownPixel(int32_t x, int32_t y) const {
    SDL_Surface* surface = window_ ? Sdl().GetWindowSurface(window_) : nullptr;
    if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0;
    const SdlFunctions& sdl = Sdl();
    sdl.LockSurface(surface);
    const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch) +
                       size_t(x) * surface->format->BytesPerPixel;
    uint32_t value = 0;
    std::memcpy(&value, p, surface->format->BytesPerPixel);
    sdl.UnlockSurface(surface);
    uint8_t r = 0, g = 0, b = 0;
    sdl.GetRGB(value, surface->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

} // namespace plat

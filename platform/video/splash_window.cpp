#include "platform/video/splash_window.h"

#include <SDL.h>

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
    SDL_Surface* picture = SDL_LoadBMP(bmpPath.c_str());
    if (picture == nullptr)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_FreeSurface(picture);
        return false;
    }
    // The picture goes straight to the window system, not through a GL
    // renderer whose context the program's own window would then meet.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (window_ == nullptr) {
        SDL_FreeSurface(picture);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A picture put before the window system maps the window is lost: wait
    // (briefly) for the window to be shown on the screen first.
    const uint32_t id = SDL_GetWindowID(window_);
    for (const uint32_t until = SDL_GetTicks() + kMostMapWaitMs; !SDL_TICKS_PASSED(SDL_GetTicks(), until);) {
        SDL_PumpEvents();
        SDL_Event event;
        bool exposed = false;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
            exposed |= event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_EXPOSED;
        if (exposed)
            break;
        SDL_Delay(2);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        SDL_FreeSurface(picture);
        Close();
        return false;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect to{0, 0, width, height};
    SDL_BlitSurface(picture, nullptr, surface, &to);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window_);
    // The window manager maps the window on the next look at the events.
    SDL_PumpEvents();
    return true;
}

void SplashWindow::Raise() {
    if (window_ == nullptr)
        return;
    SDL_RaiseWindow(window_);
    SDL_UpdateWindowSurface(window_);
    SDL_PumpEvents();
}

void SplashWindow::Close() {
    if (window_ == nullptr)
        return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t SplashWindow::ShownPixel(int32_t x, int32_t y) const {
    SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0;
    SDL_LockSurface(surface);
    const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch) +
                       size_t(x) * surface->format->BytesPerPixel;
    uint32_t value = 0;
    SDL_memcpy(&value, p, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

} // namespace plat

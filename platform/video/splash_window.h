// The start picture in a small borderless window centred on the screen,
// shown while the program's own window and its game data come up.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace plat {

class SplashWindow {
public:
    SplashWindow() = default;
    ~SplashWindow();
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    // Shows the BMP file's picture at the top left of a window of the size;
    // false, with nothing shown, when the file does not load or no display
    // shows a window.
    bool Open(const std::string& bmpPath, int32_t width, int32_t height);
    void Close();
    // Brings the window above the program's own, which opens over it.
    void Raise();
    bool IsOpen() const { return window_ != nullptr; }
    // The window's pixel as it is shown, 0xRRGGBB; 0 when closed or outside.
    uint32_t ShownPixel(int32_t x, int32_t y) const;

private:
    SDL_Window* window_ = nullptr;
};

} // namespace plat

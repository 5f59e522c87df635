// The start picture's window under SDL's off-screen video driver: what it
// shows is the BMP file's picture, pixel for pixel, and a file that does not
// load shows nothing.
#include "platform/video/splash_window.h"
#include "tests/files/scratch_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace plat {
namespace {

TEST(SplashWindow, ShowsTheFilesPictureAndNothingWithoutIt) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // A folder of this run's own: the test's other runs go at the same time.
    const ScratchFolder scratch;
    const std::string folder = scratch.Path();
    const std::string path = folder + "/start.bmp";
    // Four quarters of different colours, smaller than the window.
    constexpr int kPictureW = 40, kPictureH = 30;
    constexpr uint32_t kQuarters[4] = {0xC83028, 0x2858B8, 0xE0B828, 0x309040};
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kPictureW, kPictureH, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    for (int q = 0; q < 4; ++q) {
        SDL_Rect r{(q % 2) * kPictureW / 2, (q / 2) * kPictureH / 2, kPictureW / 2, kPictureH / 2};
        const uint32_t c = kQuarters[q];
        SDL_FillRect(picture, &r, SDL_MapRGB(picture->format, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
    }
    ASSERT_EQ(SDL_SaveBMP(picture, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(picture);

    SplashWindow splash;
    ASSERT_TRUE(splash.Open(path, 60, 50));
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const int x = (q % 2) * kPictureW / 2, y = (q / 2) * kPictureH / 2;
        EXPECT_EQ(splash.ShownPixel(x, y), kQuarters[q]);
        EXPECT_EQ(splash.ShownPixel(x + kPictureW / 2 - 1, y + kPictureH / 2 - 1), kQuarters[q]);
    }
    // Beyond the picture the window is black; outside it there is nothing.
    EXPECT_EQ(splash.ShownPixel(kPictureW + 5, 10), 0u);
    EXPECT_EQ(splash.ShownPixel(60, 0), 0u);
    splash.Close();
    EXPECT_FALSE(splash.IsOpen());
    EXPECT_EQ(splash.ShownPixel(0, 0), 0u);

    // A missing file or one that is no bitmap: nothing shown.
    EXPECT_FALSE(splash.Open(folder + "/missing.bmp", 60, 50));
    std::FILE* f = std::fopen((folder + "/bad.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM not a bitmap", f);
    std::fclose(f);
    EXPECT_FALSE(splash.Open(folder + "/bad.bmp", 60, 50));
    EXPECT_FALSE(splash.IsOpen());
}

} // namespace
} // namespace plat

// The splash picture shown while the program starts ("start.bmp" in the
// installation folder) and the 24-bit BMP file it is stored as, which the
// platform's bitmap loader reads without help.
#pragma once

#include "tools/mdtool/art_image.h"

#include <cstdint>
#include <vector>

namespace mdtool::art {

inline constexpr int32_t kSplashWidth = 380;
inline constexpr int32_t kSplashHeight = 500;

ArtImage PaintSplash();
// An uncompressed bottom-up 24-bit BMP of the picture (alpha dropped).
std::vector<uint8_t> WriteBmp(const ArtImage& image);

} // namespace mdtool::art

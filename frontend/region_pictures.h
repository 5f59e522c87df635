// The pictures of the region choices on the campaign's and the endless
// game's region screens, painted by the art tool under these names.
#pragma once

#include <cstdint>

class Dialog;

namespace RegionPictures {

// The screens' region buttons 2, 3 and 4 in order: America, Europe,
// Australia.
inline constexpr const char* kNames[3] = {"region_america.tga", "region_europe.tga", "region_australia.tga"};
inline constexpr int32_t kFirstButton = 2;

// Gives the region screen's buttons their pictures.
void Show(Dialog* dialog);

} // namespace RegionPictures

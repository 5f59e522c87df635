// PNG encoding for mdtool's picture output: the platform's encoder.
#pragma once

#include "platform/video/png_encode.h"

namespace mdtool {
using plat::EncodePngImage;
} // namespace mdtool

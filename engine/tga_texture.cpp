/*
 * Joins the TGA reader to the texture maker: both loaders decode to ARGB pixels and pass them to
 * MakeTextureFromPixels, which looks for a colour key and creates the texture. Loading from a path
 * also records that path in one shared string for as long as the texture is being made, where
 * CurrentTextureFile can read it.
 */
#include "engine/tga_texture.h"

#include "engine/tga_reader.h"

#include <vector>

namespace {

std::string& TextureFile() {
    static std::string name;
    return name;
}

// Names the file while its texture is made.
class CurrentFileScope {
public:
    explicit CurrentFileScope(std::string_view path) { TextureFile() = std::string(path); }
    // Runs on the way out of LoadTgaTexture, after the texture call has returned, whether or not
    // it gave a handle.
    ~CurrentFileScope() { TextureFile().clear(); }
    CurrentFileScope(const CurrentFileScope&) = delete;
    CurrentFileScope& operator=(const CurrentFileScope&) = delete;
};

} // namespace

TextureHandle MakeTextureFromPixels(const uint32_t* pixels, int32_t format, Engine::TextureSize* info,
                                    bool useKey, int32_t shift, int32_t width, int32_t height,
                                    int32_t pitch) {
    uint32_t key = 0;
    // A picture without a fully transparent pixel gets no key, even when the caller asked for one.
    const bool keyed = useKey && FindKeyColour(pixels, width, height, pitch, format, key);
    return Engine::CreateTexture(width, height, format, shift, pixels, pitch, keyed ? &key : nullptr, info);
}

TextureHandle LoadTgaTexture(std::string_view path, int32_t format, Engine::TextureSize* info, bool useKey,
                             int32_t shift, std::string* reason) {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = ReadTgaFile(path, width, height, reason);
    if (pixels.empty())
        return 0;
    CurrentFileScope scope(path);
    // Decoded rows have no padding, so the pitch is exactly four bytes per pixel.
    return MakeTextureFromPixels(pixels.data(), format, info, useKey, shift, width, height, width * 4);
}

TextureHandle LoadTgaTextureFromMemory(const void* data, size_t size, int32_t format,
                                       Engine::TextureSize* info, bool useKey, int32_t shift) {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = ReadTga(data, size, width, height);
    if (pixels.empty())
        return 0;
    return MakeTextureFromPixels(pixels.data(), format, info, useKey, shift, width, height, width * 4);
}

const std::string& CurrentTextureFile() {
    return TextureFile();
}

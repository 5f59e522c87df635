/*
 * Draws and measures text through SDL_ttf, turning each UTF-16 request into UTF-8 and each
 * rendered glyph surface into opaque ARGB pixels. The factory at the end looks for the font files,
 * starts the library and opens the regular face once as a test before it hands out a renderer.
 * Measure and Render both get their font from one cache keyed by height and boldness, so they
 * agree on the size for the same request. The renderer owns the cached fonts and the library
 * start, and gives both back when destroyed.
 */
#include "platform/video/ttf_text_renderer.h"

#include "platform/utf8.h"

#include "platform/sdl/sdl_library.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

namespace plat {
namespace {

constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
// The character height of the default font, and the largest one drawn.
constexpr int32_t kDefaultPixels = 12;
constexpr int32_t kMaxPixels = 256;
// Fonts kept open at once; more are closed all together.
constexpr size_t kMaxOpenFonts = 16;
constexpr uint32_t kKey = 0xFF00FF;

// UTF-8 for SDL_ttf, which reads up to a NUL: pairs of surrogates make one
// character; a lone surrogate or a NUL becomes the replacement character.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    // One byte per UTF-16 unit is only the least that is needed; longer characters make the string
    // grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c == 0 || (c >= 0xD800 && c < 0xE000)) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Blends each of the three channels by coverage, 0 to 255, and sets alpha to opaque. Adding 127
// rounds to nearest, and the ends are exact: 0 gives the background and 255 the colour. White over
// black at coverage 128 gives (255 * 128 + 127) / 255 = 128.
uint32_t Mix(uint32_t colour, uint32_t background, uint32_t coverage) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF, b = (background >> shift) & 0xFF;
        out |= ((c * coverage + b * (255 - coverage) + 127) / 255) << shift;
    }
    return out;
}

class TtfTextRenderer final : public TextRenderer {
public:
    TtfTextRenderer(std::string regular, std::string bold)
        : regular_(std::move(regular)), bold_(std::move(bold)) {}
    ~TtfTextRenderer() override {
        // The fonts must be closed while the library still runs, so this comes before Quit.
        CloseFonts();
        Ttf().Quit();
    }
    // The map holds raw font pointers that the destructor closes; a copy would close them a second
    // time.
    TtfTextRenderer(const TtfTextRenderer&) = delete;
    TtfTextRenderer& operator=(const TtfTextRenderer&) = delete;

    bool Measure(const TextFont& font, std::u16string_view text, int32_t& width, int32_t& height) override {
        TTF_Font* f = Font(font);
        if (f == nullptr)
            return false;
        int w = 0;
        const std::string utf8 = ToUtf8(text);
        // Empty text skips the library and measures 0 wide, yet still gets the height of a line.
        // On failure width and height keep what the caller had in them.
        if (!utf8.empty() && Ttf().SizeUTF8(f, utf8.c_str(), &w, nullptr) != 0)
            return false;
        width = w;
        height = Ttf().FontHeight(f);
        return true;
    }

    bool Render(const TextFont& font, std::u16string_view text, uint32_t colour, uint32_t background,
                int32_t width, int32_t height, std::vector<uint32_t>& argb) override {
        if (width < 0 || height < 0)
            return false;
        colour &= 0xFFFFFF;
        background &= 0xFFFFFF;
        // The buffer gets its size and background before anything else can fail, so a missing font
        // still leaves a plain filled picture. Only a negative size returns with the buffer
        // untouched.
        argb.assign(size_t(width) * size_t(height), 0xFF000000u | background);
        TTF_Font* f = Font(font);
        if (f == nullptr)
            return false;
        const std::string utf8 = ToUtf8(text);
        if (utf8.empty() || width == 0 || height == 0)
            return true;
        // White on black: the palette index is the coverage.
        SDL_Surface* s =
            Ttf().RenderUTF8_Shaded(f, utf8.c_str(), SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255});
        if (s == nullptr)
            return false;
        const bool ok = s->format->BitsPerPixel == 8 && s->format->palette != nullptr &&
                        (!SDL_MUSTLOCK(s) || Sdl().LockSurface(s) == 0);
        if (ok) {
            const SDL_Palette& palette = *s->format->palette;
            // On the key colour, blended edges would be neither text nor key, so each pixel
            // becomes wholly one or the other, split at half coverage.
            const bool keyed = background == kKey;
            // Text larger than the target is cut at the right and bottom; smaller text leaves the
            // background around it.
            const int32_t w = std::min(width, s->w), h = std::min(height, s->h);
            for (int32_t y = 0; y < h; ++y) {
                // Rows are stepped by pitch, which can be larger than the width because of
                // padding.
                const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
                uint32_t* out = &argb[size_t(y) * size_t(width)];
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t coverage = row[x] < palette.ncolors ? palette.colors[row[x]].r : 0;
                    if (keyed)
                        out[x] = 0xFF000000u | (coverage >= 128 ? colour : background);
                    else
                        out[x] = Mix(colour, background, coverage);
                }
            }
            if (SDL_MUSTLOCK(s))
                Sdl().UnlockSurface(s);
        }
        Sdl().FreeSurface(s);
        return ok;
    }

private:
    // The open font for the request, opened on first use.
    TTF_Font* Font(const TextFont& font) {
        const bool bold = font.weight >= 600;
        const int32_t height = std::clamp(font.height, -kMaxPixels, kMaxPixels);
        // The key is built after clamping, so heights 300 and 256 share a font. The sign stays in
        // it, because 20 asks for a line height and -20 for a character height.
        const auto key = std::make_pair(height, bold);
        if (auto it = fonts_.find(key); it != fonts_.end())
            return it->second;
        // This closes fonts handed out earlier, so a returned pointer is good only until the next
        // call of this method.
        if (fonts_.size() >= kMaxOpenFonts)
            CloseFonts();
        const bool ownBold = bold && !bold_.empty();
        const int32_t pixels = height == 0 ? kDefaultPixels : std::abs(height);
        TTF_Font* f = Ttf().OpenFont(ownBold ? bold_.c_str() : regular_.c_str(), pixels);
        if (f == nullptr)
            return nullptr;
        if (bold && !ownBold)
            Ttf().SetFontStyle(f, TTF_STYLE_BOLD);
        // A cell height: the size whose line is that high.
        if (height > 0) {
            // The font was opened with the wanted line height as its size, and is now scaled by
            // how far its line misses. If size 20 gives a line of 24, the new size is (400 + 12) /
            // 24 = 17.
            const int32_t cell = Ttf().FontHeight(f);
            const int32_t scaled =
                cell > 0 ? std::clamp((height * height + cell / 2) / cell, 1, kMaxPixels) : height;
            if (scaled != pixels && Ttf().SetFontSize(f, scaled) != 0) {
                // The font is not in the map yet, so nothing else would close it.
                Ttf().CloseFont(f);
                return nullptr;
            }
        }
        fonts_.emplace(key, f);
        return f;
    }

    void CloseFonts() {
        for (auto& [key, f] : fonts_)
            Ttf().CloseFont(f);
        fonts_.clear();
    }

    std::string regular_, bold_;
    std::map<std::pair<int32_t, bool>, TTF_Font*> fonts_;
};

} // namespace

std::unique_ptr<TextRenderer> MakeTtfTextRenderer(const std::vector<std::string>& fontFolders,
                                                  std::string* error) {
    namespace fs = std::filesystem;
    std::string regular, bold;
    for (const std::string& folder : fontFolders) {
        std::error_code ec;
        const fs::path file = fs::path(folder) / kRegularFile;
        // Once a regular face is found, later folders are passed over. The bold face is looked for
        // only beside it, so the two come from the same folder.
        if (regular.empty() && fs::is_regular_file(file, ec)) {
            regular = file.string();
            const fs::path boldFile = fs::path(folder) / kBoldFile;
            if (fs::is_regular_file(boldFile, ec))
                bold = boldFile.string();
        }
    }
    if (regular.empty()) {
        if (error != nullptr) {
            *error = std::string("no font folder holds ") + kRegularFile + " (searched:";
            for (const std::string& folder : fontFolders)
                *error += " " + folder;
            *error += ")";
        }
        return nullptr;
    }
    std::string loadError;
    if (!LoadTtf(&loadError)) {
        if (error != nullptr)
            *error = "the font library does not start: " + loadError;
        return nullptr;
    }
    const TtfFunctions& ttf = Ttf();
    if (ttf.Init() != 0) {
        if (error != nullptr)
            *error = std::string("the font library does not start: ") + Sdl().GetError();
        return nullptr;
    }
    // A file that is there but no font fails here rather than at every text.
    TTF_Font* probe = ttf.OpenFont(regular.c_str(), kDefaultPixels);
    if (probe == nullptr) {
        if (error != nullptr)
            *error = "cannot read the font " + regular + ": " + Sdl().GetError();
        // From here on each successful Init needs its Quit: this path calls it directly, otherwise
        // the renderer's destructor does.
        ttf.Quit();
        return nullptr;
    }
    ttf.CloseFont(probe);
    return std::make_unique<TtfTextRenderer>(std::move(regular), std::move(bold));
}

} // namespace plat

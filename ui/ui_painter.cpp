/*
 * Carries the widgets' drawing and measuring over to the engine. Image calls look the picture up
 * by name through Fetch on each call, and when there is none they draw nothing or answer false or
 * 0. Texts take one of two paths, by whether their font has a bitmap font.
 */
#include "ui/ui_painter.h"

#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"

#include <string>

namespace {

EngineRect ToEngine(const UiRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Widget images never fall back to a stand-in picture.
TiledImage* Fetch(std::string_view image, int32_t frames) {
    if (image.empty())
        return nullptr;
    // The loader is shared by all users of GraphicSets and is not put back here, so it stays
    // cleared after the call.
    GraphicSets::SetFallbackLoader(nullptr);
    // A frame count below 1 is taken as one whole picture.
    return GraphicSets::FetchByName(image, frames < 1 ? 1 : frames);
}

} // namespace

bool EngineUiPainter::ImageSize(std::string_view image, int32_t frames, UiImageSize& size) {
    const TiledImage* tiled = Fetch(image, frames);
    // On this path size keeps what the caller had in it.
    if (!tiled)
        return false;
    size = {tiled->displayWidth, tiled->displayHeight};
    return true;
}

uint32_t EngineUiPainter::ImagePixel(std::string_view image, int32_t frames, int32_t n, const UiRect& placed,
                                     UiPoint point) {
    const TiledImage* tiled = Fetch(image, frames);
    uint32_t pixel = 0;
    // A failed read answers 0 whatever it left in pixel; a missing image keeps the 0 set above.
    if (tiled && !tiled->ReadPixelAt(ToEngine(placed), point.x, point.y, &pixel, n))
        pixel = 0;
    return pixel;
}

void EngineUiPainter::DrawImageFrame(int32_t layer, std::string_view image, int32_t frames, int32_t n,
                                     const UiRect& target, uint32_t colour) {
    if (const TiledImage* tiled = Fetch(image, frames))
        tiled->DrawFrame(layer, ToEngine(target), n, colour, 1, 0);
}

void EngineUiPainter::DrawImageRegion(int32_t layer, std::string_view image, int32_t frames,
                                      const UiRect& target, const UiRect& source, uint32_t colour) {
    if (const TiledImage* tiled = Fetch(image, frames))
        tiled->DrawRegion(layer, ToEngine(target), ToEngine(source), colour, 1, 0);
}

void EngineUiPainter::DrawText(int32_t layer, int32_t font, UiPoint at, uint32_t colour,
                               std::string_view text) {
    if (text.empty())
        return;
    const FontEntry& entry = FontManager::GetFont(font);
    if (entry.bitmapFont == 0) {
        // A system font's text is blitted over the layer's pictures.
        FontManager::DrawTextOver(layer, font, {at.x, at.y}, colour, text);
        return;
    }
    // Bitmap texts join the layer's scene in order with the images, so that
    // a caption lands over its button; a colour below 16 is an entry of the
    // text colour table.
    if ((colour & 0xFFFFFF) < 16)
        colour =
            (colour & 0xFF000000u) | (FontManager::GetTextColour(int32_t(colour & 0xFFFFFF)) & 0xFFFFFFu);
    // By here a colour of 0x80000003 has become entry 3 of the table with alpha 0x80, while
    // 0x80000010 passes unchanged. The length goes along because a string view need not end in a
    // zero.
    Engine::QueueBitmapTextDirect(layer, entry.bitmapFont, {at.x, at.y}, FontManager::GetTextHeight(font),
                                  FontManager::GetGlyphSet(), text.data(), int32_t(text.size()), colour, 0);
}

int32_t EngineUiPainter::TextWidth(int32_t font, std::string_view text) {
    return FontManager::GetTextWidth(font, text);
}

int32_t EngineUiPainter::TextHeight(int32_t font) {
    return FontManager::GetTextHeight(font);
}

void EngineUiPainter::FillRect(int32_t layer, const UiRect& rect, uint32_t colour) {
    Engine::QueueColourFill(layer, ToEngine(rect), colour);
}

// ToolTip::Draw asks this to adjust the height and start of its text block.
bool EngineUiPainter::UsesSystemFonts() {
    return FontManager::UsesGdiFonts();
}

// An index outside 0 to 15 gets opaque white, the base class's answer, without touching the table.
uint32_t EngineUiPainter::FontColour(int32_t i) {
    // The table has 16 entries.
    return i >= 0 && i < 16 ? FontManager::GetTextColour(i) : 0xFFFFFFFF;
}

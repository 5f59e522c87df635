/*
 * Turns a font number and a text into measured sizes or queued draw calls, using either a picture
 * of glyphs or a system font. The number is looked up in the font registry, whose definitions load
 * on first use, and GetFont then finds or builds the matching cached entry. Measuring and drawing
 * branch on what that entry holds: a system font takes the text widened to UTF-16, a bitmap font
 * takes the raw bytes. Settings, text colours and cached fonts sit in one shared module record, so
 * a setter affects later calls. The definition file has to be named before Init or the first
 * lookup, because definitions already loaded are not replaced.
 */
#include "engine/font_manager.h"

#include "data/code_page.h"
#include "engine/asset_log.h"
#include "engine/bitmap_font.h"
#include "engine/draw_layers.h"
#include "engine/engine_services.h"
#include "engine/font_registry.h"
#include "engine/surfaces.h"
#include "engine/textures.h"
#include "engine/tga_reader.h"
#include "engine/tga_texture.h"
#include "files/host_path.h"
#include "files/virtual_file_system.h"

#include <cmath>
#include <cstdio>
#include <deque>

namespace {

// The one font file whose glyphs stand in an order of their own.
constexpr std::string_view kShortOrderFont = "FEArialBlack_29.tga";

// Layers below this draw system-font texts one layer higher.
constexpr int32_t kSystemTextLayerLimit = 10;

struct FontModule {
    std::deque<FontEntry> fonts; // entries stay where they are as fonts are added
    // Handed out by reference when a number has no definition, so GetFont can return a reference
    // in every case.
    FontEntry none;
    bool gdiFonts = false;
    uint8_t glyphSet = 0;
    bool colourTable = false;
    // Indexed by the number in the picture's file name; an entry without a readable picture stays
    // 0.
    std::array<uint32_t, kTextColourCount> colours{};
    uint32_t codePage = 1252;
    uint8_t charSet = 1;
    std::string face, alternativeFace;
    std::string definitionFile = "config/fonts.xml";
    bool definitionsPending = true;
    std::function<bool(const std::string&)> faceQuery;
};

FontModule& Module() {
    static FontModule module;
    return module;
}

// Loads the definitions once; a failed load is not tried again.
bool EnsureDefinitions() {
    // The flag drops before the load, so a missing or broken file costs one attempt and not one
    // per text drawn. A registry that already has definitions is used as it is.
    FontModule& m = Module();
    if (m.definitionsPending) {
        m.definitionsPending = false;
        if (GetFontRegistry().Count() == 0)
            GetFontRegistry().Load(m.definitionFile);
    }
    return GetFontRegistry().Count() > 0;
}

// An empty name never exists. Without an installed query every other name counts as present.
bool FaceExists(const std::string& face) {
    const FontModule& m = Module();
    return !face.empty() && (!m.faceQuery || m.faceQuery(face));
}

// The decimal number after the name's last "_", up to the extension; -1
// when there is none.
int32_t SizeFromFileName(std::string_view name) {
    size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos)
        return -1;
    int64_t value = 0;
    size_t i = underscore + 1;
    if (i >= name.size() || name[i] < '0' || name[i] > '9')
        return -1;
    // Reading stops at the first character that is no digit: "FEArialBlack_29.tga" gives 29. The
    // limit of 4096 is checked after each digit, so a long run of digits cannot overflow the
    // value.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > 4096)
            return -1;
    }
    return int32_t(value);
}

// Each picture supplies one colour, its first pixel: textcolor_3.tga sets entry 3. A picture that
// cannot be read leaves its entry unchanged.
void ReadColourTable() {
    FontModule& m = Module();
    std::vector<FindRecord> files;
    VfsFindAll(files, "gfx_uif/textcolor_*.tga", kFindFiles);
    for (const FindRecord& file : files) {
        if (file.name.find('_') == std::string::npos)
            continue;
        const int32_t index = SizeFromFileName(file.name);
        if (index < 0 || index >= kTextColourCount) {
            LogAssetProblem("text colour %s: the index must be 0 to 15", file.name.c_str());
            continue;
        }
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels = ReadTgaFile(file.fullPath, w, h);
        if (!pixels.empty())
            m.colours[size_t(index)] = pixels[0];
    }
}

} // namespace

// Converts a definition's size to a negative LogFont height, rounded to the nearest whole number:
// 12 gives 15.9996 + 0.5, cut to 16, so -16. The cut goes towards zero, so the rounding holds for
// sizes of 0 and above.
int32_t FontHeightFromSize(int32_t size) {
    return -int32_t(float(size) * 1.3333f + 0.5f);
}

// Lists the character codes in the order their glyphs stand in the picture; a code out of place
// would shift the glyphs after it. The short order has 95 codes and no lower-case a to z. The
// common order has 223: 32 to 126, then 128 to 255 with six codes moved to the end, and 127 left
// out. Both lists are built once and live until the program ends, so the reference stays valid.
const std::vector<uint8_t>& GlyphOrderFor(std::string_view fileName) {
    static const std::vector<uint8_t> shortOrder = [] {
        std::vector<uint8_t> v = {32, 45, 46, 47};
        for (int c = 48; c <= 57; ++c)
            v.push_back(uint8_t(c));
        for (int c = 65; c <= 90; ++c)
            v.push_back(uint8_t(c));
        for (int c : {96, 138, 140, 142, 159})
            v.push_back(uint8_t(c));
        for (int c = 192; c <= 222; ++c)
            v.push_back(uint8_t(c));
        for (int c :
             {128, 129, 141, 143, 144, 162, 163, 165, 168, 170, 175, 178, 184, 185, 186, 188, 190, 191, 223})
            v.push_back(uint8_t(c));
        return v;
    }();
    static const std::vector<uint8_t> common = [] {
        std::vector<uint8_t> v;
        for (int c = 32; c <= 126; ++c)
            v.push_back(uint8_t(c));
        auto late = [](int c) {
            return c == 129 || c == 141 || c == 143 || c == 144 || c == 157 || c == 160;
        };
        for (int c = 128; c <= 255; ++c)
            if (!late(c))
                v.push_back(uint8_t(c));
        for (int c : {129, 141, 143, 144, 157, 160})
            v.push_back(uint8_t(c));
        return v;
    }();
    return EqualsFolded(fileName, kShortOrderFont) ? shortOrder : common;
}

// Gives one UTF-16 unit per byte, at most limit units. Only code page 1252 is translated; under
// any other, byte 0x80 simply becomes U+0080.
std::u16string WidenText(std::string_view text, uint32_t codePage, size_t limit) {
    std::u16string out;
    for (char ch : text) {
        if (out.size() >= limit)
            break;
        // Where char is signed, widening it directly would turn byte 0xE9 into 0xFFE9.
        const uint8_t c = uint8_t(ch);
        out += codePage == 1252 ? CodePageCharacter(c) : char16_t(c);
    }
    return out;
}

// Takes the first file in fonts/ whose name starts with the given name, and reads the pixel size
// from that file name. Returns 0 with size 0 on failure, and size is set only once the font
// exists. A size of 29 needs a picture at least 31 high. The texture is deleted here if a later
// step fails.
int32_t LoadBitmapFont(std::string_view name, int32_t& size) {
    size = 0;
    std::string nameText(name);
    std::string pattern = "fonts/" + nameText + "*.tga";
    FindRecord record;
    std::string path, fileName;
    if (VfsFindFirst(record, pattern, kFindFiles)) {
        path = record.fullPath;
        fileName = record.name;
    }
    // The search is closed whether or not it matched; path and name were copied out beforehand.
    VfsFindClose();
    if (path.empty()) {
        LogAssetProblem("font %s: no file matches %s", nameText.c_str(), pattern.c_str());
        return 0;
    }
    const int32_t pixels = SizeFromFileName(fileName);
    if (pixels < 1) {
        LogAssetProblem("font %s: the name of %s gives no size of 1 or more after its last \"_\"",
                        nameText.c_str(), fileName.c_str());
        return 0;
    }
    Engine::TextureSize info;
    std::string reason;
    TextureHandle texture = LoadTgaTexture(path, Engine::DefaultTextureFormat(), &info, true, 0, &reason);
    if (!texture) {
        LogAssetProblem("font %s: %s", fileName.c_str(),
                        reason.empty() ? "the picture gives no texture" : reason.c_str());
        return 0;
    }
    // The marker line above the first row and a row of glyphs must fit.
    if (pixels > info.height - 2) {
        LogAssetProblem("font %s: size %d leaves no glyph row in a picture %d high", fileName.c_str(), pixels,
                        info.height);
        Engine::DeleteTexture(texture);
        return 0;
    }
    const std::vector<uint8_t>& order = GlyphOrderFor(fileName);
    const int32_t font = Engine::CreateBitmapFont(texture, order.data(), int32_t(order.size()), pixels);
    if (!font) {
        Engine::DeleteTexture(texture);
        return 0;
    }
    size = pixels;
    return font;
}

// The returned reference survives further additions, but not SetGdiFonts or Reset, which drop the
// entries.
const FontEntry& FontManager::GetFont(int32_t n) {
    FontModule& m = Module();
    if (!EnsureDefinitions())
        return m.none;
    FontDefinition definition;
    if (!GetFontRegistry().GetFont(n, definition))
        return m.none;

    LogFont wanted;
    wanted.height = FontHeightFromSize(definition.size);
    wanted.weight = 400;
    wanted.charSet = m.charSet;
    wanted.faceName = m.face.empty() ? definition.name : m.face;
    // System fonts match on the whole wanted LogFont, bitmap fonts on the definition's name alone,
    // since their size comes from the file.
    for (const FontEntry& entry : m.fonts) {
        if (m.gdiFonts ? entry.logFont.SameFont(wanted) : entry.logFont.faceName == definition.name)
            return entry;
    }

    FontEntry entry;
    if (m.gdiFonts) {
        // The entry keeps the face that was asked for even if the alternative is used below;
        // otherwise the next lookup would miss and add another entry.
        entry.logFont = wanted;
        auto font = std::make_shared<SystemFont>();
        font->height = wanted.height;
        font->weight = wanted.weight;
        font->charSet = wanted.charSet;
        if (FaceExists(wanted.faceName))
            font->face = wanted.faceName;
        else if (FaceExists(m.alternativeFace))
            font->face = m.alternativeFace;
        entry.systemFont = std::move(font);
    } else {
        int32_t size = 0;
        entry.bitmapFont = LoadBitmapFont(definition.name, size);
        entry.logFont.height = size;
        entry.logFont.faceName = definition.name;
    }
    // A bitmap font that failed to load is stored too, with font 0, so its file is not searched
    // for and its problem not logged on every call.
    m.fonts.push_back(std::move(entry));
    return m.fonts.back();
}

int32_t FontManager::GetTextHeight(int32_t n) {
    if (!EnsureDefinitions() || n < 0 || n >= GetFontRegistry().Count())
        return 0;
    const FontEntry& entry = GetFont(n);
    if (entry.systemFont) {
        int32_t w = 0, h = 0;
        // A capital and a letter with a descender, so the height does not hang on a particular
        // text.
        const char16_t sample[] = u"Ag";
        Engine::GdiTextExtent(entry.systemFont.get(), sample, 2, &w, &h);
        return h;
    }
    return entry.bitmapFont ? Engine::GetFontSize(entry.bitmapFont) : 0;
}

int32_t FontManager::GetTextWidth(int32_t n, std::string_view text) {
    if (!EnsureDefinitions() || n < 0 || n >= GetFontRegistry().Count())
        return 0;
    const FontEntry& entry = GetFont(n);
    if (entry.systemFont) {
        std::u16string wide = WidenText(text, Module().codePage);
        if (wide.empty())
            return 0;
        int32_t w = 0, h = 0;
        Engine::GdiTextExtent(entry.systemFont.get(), wide.data(), int32_t(wide.size()), &w, &h);
        return w;
    }
    if (!entry.bitmapFont)
        return 0;
    // For bitmap fonts logFont.height holds the positive pixel size from the file name, not the
    // negative height of system fonts.
    return Engine::BitmapTextWidth(entry.bitmapFont, entry.logFont.height, Module().glyphSet, text.data(),
                                   int32_t(text.size()), 0);
}

namespace {

// The colour of a text: with the colour table on, an index into it.
uint32_t TextColourOf(const FontModule& m, uint32_t colour) {
    // The top byte is the caller's and is kept: with entry 3 holding 0xFF20C040, colour 0x80000003
    // becomes 0x8020C040. While the table is on, the lowest values are therefore indices and not
    // near-black colours.
    const uint32_t index = colour & 0xFFFFFF;
    // An index past the table keeps the caller's colour.
    if (m.colourTable && index < uint32_t(kTextColourCount))
        return (colour & 0xFF000000u) | (m.colours[index] & 0xFFFFFFu);
    return colour;
}

} // namespace

bool FontManager::DrawText(int32_t layer, int32_t n, const EngineRect& rect, uint32_t colour,
                           std::string_view text, uint32_t flags) {
    FontModule& m = Module();
    if (!EnsureDefinitions() || n < 0 || n >= GetFontRegistry().Count())
        return false;
    colour = TextColourOf(m, colour);
    const FontEntry& entry = GetFont(n);
    if (entry.systemFont) {
        std::u16string wide = WidenText(text, m.codePage);
        if (wide.empty())
            return false;
        // Layer 9 goes to 10 and layer 10 stays at 10.
        const int32_t target = layer < kSystemTextLayerLimit ? layer + 1 : layer;
        return Engine::QueueGdiText(target, entry.systemFont.get(), colour, rect, {0, 0, 0, 0}, wide.data(),
                                    int32_t(wide.size()), flags);
    }
    if (!entry.bitmapFont)
        return false;
    return Engine::QueueBitmapText(layer, entry.bitmapFont, colour, {rect.left, rect.top},
                                   entry.logFont.height, {0, 0, 0, 0}, m.glyphSet, text.data(),
                                   int32_t(text.size()), flags);
}

namespace {

// A text into the layer's lists; a system font's blitted on blitLayer.
bool QueueLayerText(int32_t layer, int32_t blitLayer, int32_t n, PointI32 at, uint32_t colour,
                    std::string_view text) {
    FontModule& m = Module();
    // An empty text is refused before GetFont, so it never causes a font to be loaded.
    if (!EnsureDefinitions() || n < 0 || n >= GetFontRegistry().Count() || text.empty())
        return false;
    colour = TextColourOf(m, colour);
    const FontEntry& entry = FontManager::GetFont(n);
    if (entry.systemFont) {
        const std::u16string wide = WidenText(text, m.codePage);
        return !wide.empty() && Engine::QueueGdiTextBlit(blitLayer, entry.systemFont.get(), at, wide.data(),
                                                         int32_t(wide.size()), colour, 0);
    }
    return entry.bitmapFont &&
           Engine::QueueBitmapTextDirect(layer, entry.bitmapFont, at, entry.logFont.height, m.glyphSet,
                                         text.data(), int32_t(text.size()), colour, 0);
}

} // namespace

bool FontManager::DrawTextOver(int32_t layer, int32_t n, PointI32 at, uint32_t colour,
                               std::string_view text) {
    // A layer's blits come before its scene: one layer up, the text lands
    // over the layer's pictures.
    return QueueLayerText(layer, layer < kSystemTextLayerLimit ? layer + 1 : layer, n, at, colour, text);
}

// Passes the same layer for both kinds of font, so a system font's text is not raised as in
// DrawTextOver.
bool FontManager::DrawMapText(int32_t layer, int32_t n, PointI32 at, uint32_t colour, std::string_view text) {
    return QueueLayerText(layer, layer, n, at, colour, text);
}

// The cache is emptied because the two kinds of entry are matched by different rules and must not
// mix.
void FontManager::SetGdiFonts(bool on) {
    Module().fonts.clear();
    Module().gdiFonts = on;
}

bool FontManager::UsesGdiFonts() {
    return Module().gdiFonts;
}

uint8_t FontManager::GetGlyphSet() {
    return Module().glyphSet;
}

uint32_t FontManager::GetTextColour(int32_t i) {
    return i >= 0 && i < kTextColourCount ? Module().colours[size_t(i)] : 0;
}

// The colour pictures are read even with the table off, since GetTextColour returns entries
// regardless of that switch.
void FontManager::Init(bool useColourTable) {
    Module().colourTable = useColourTable;
    ReadColourTable();
    if (GetFontRegistry().Count() == 0)
        EnsureDefinitions();
}

// Allows one more load attempt, which reads the new file only if the registry is still empty.
void FontManager::SetDefinitionFile(std::string path) {
    Module().definitionFile = std::move(path);
    Module().definitionsPending = true;
}

void FontManager::SetFaces(std::string face, std::string alternative) {
    Module().face = std::move(face);
    Module().alternativeFace = std::move(alternative);
}

void FontManager::SetFaceQuery(std::function<bool(const std::string&)> query) {
    Module().faceQuery = std::move(query);
}

// Puts every setting back to its default, including code page, faces and face query. The registry
// lives outside the module and is cleared as well; otherwise its old definitions would keep the
// next load from happening.
void FontManager::Reset() {
    Module() = FontModule();
    GetFontRegistry().Clear();
}

size_t FontManager::FontCount() {
    return Module().fonts.size();
}

// Applies from the next text in a system font; bitmap fonts receive the bytes unconverted.
void SetTextCodePage(uint32_t codePage) {
    Module().codePage = codePage;
}

uint32_t GetTextCodePage() {
    return Module().codePage;
}

// Goes into the LogFont that GetFont builds on its next call; entries already cached keep the set
// they were made with.
void SetTextCharSet(uint8_t charSet) {
    Module().charSet = charSet;
}

/*
 * Takes font numbers through FontManager: a definition list in XML is written to a test folder,
 * the manager turns a number into an entry with a bitmap font or a system font, and measuring and
 * drawing work from that entry. The manager's state is static, so the fixture resets it before and
 * after a test and clears the draw layers as well. Bitmap fonts are found by definition name plus
 * a number in the file name, which gives the height of the glyph row. The last test leaves the
 * made-up files and loads the game's own font list.
 */
#include "vfs_fixture.h"

#include "engine/asset_log.h"
#include "engine/bitmap_font.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/font_registry.h"

namespace {

// A font picture in the bitmap-font layout: marker at (0, 0), one row of
// cells `size` pixels high from y = 1, a glyph of `width` pixels closed by
// a marker for each of `glyphs` characters.
std::vector<uint8_t> FontPicture(int32_t size, int32_t glyphs, int32_t width) {
    // Three glyphs of width 4 and size 7 give 1 + 3 * 5 + 1 = 17 by 7 + 2 = 9 pixels: a border
    // column on both sides, a marker row above and a spare row below.
    const int32_t w = 1 + glyphs * (width + 1) + 1, h = size + 2;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x00FFFFFF);
    pixels[0] = 0x00FF00FF;
    for (int32_t g = 0; g < glyphs; ++g) {
        const int32_t x = 1 + g * (width + 1);
        // Only the first column of a cell is opaque. The rest stays transparent, so a glyph's
        // width has to come from its marker and not from its visible pixels.
        for (int32_t y = 1; y <= size; ++y)
            pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFFFFFFFF;
        // The closing marker sits in the top row of the cells alone: with width 4 the first three
        // are at x = 5, 10 and 15.
        pixels[size_t(w) + size_t(x + width)] = 0x00FF00FF;
    }
    return WriteTga(pixels, w, h);
}

class FontManagerTest : public VfsAssetTest {
protected:
    void SetUp() override {
        VfsAssetTest::SetUp();
        FontManager::Reset();
        Mount("fonts");
        Mount("gfx_uif");
        ClearDrawLayers();
    }
    // Undoes SetUp in reverse, so layers and fonts are let go while the base fixture is still
    // standing.
    void TearDown() override {
        ClearDrawLayers();
        FontManager::Reset();
        VfsAssetTest::TearDown();
    }

    // A font's number is the position of its element in this list, counted from 0, so the order of
    // the elements matters to the tests.
    void Definitions(const std::string& fonts) {
        WriteText("config/fonts.xml", "<Fonts>" + fonts + "</Fonts>");
        FontManager::SetDefinitionFile((root / "config/fonts.xml").string());
    }
};

TEST(FontHeights, FromPointSizes) {
    // The height is the size times 96 / 72, rounded to nearest and negated: 10 gives 13.33 and so
    // -13, while 29 gives 38.67 and so -39, which cutting off would make -38.
    const std::pair<int32_t, int32_t> cases[] = {{10, -13}, {12, -16}, {9, -12}, {0, 0}, {1, -1}, {29, -39}};
    for (auto [size, height] : cases)
        EXPECT_EQ(FontHeightFromSize(size), height) << size;
}

TEST(GlyphOrders, CommonAndShort) {
    const auto& common = GlyphOrderFor("Font00_12.tga");
    // 223 is the number of codes from 32 to 255 less one; 127 is skipped between indexes 94 and
    // 95.
    ASSERT_EQ(common.size(), 223u);
    EXPECT_EQ(common[0], 32);
    EXPECT_EQ(common[94], 126);
    EXPECT_EQ(common[95], 128);
    EXPECT_EQ(common[96], 130); // 129 comes at the end
    EXPECT_EQ(common[222], 160);
    // The file name picks the order, with its extension in capitals here. '0' stands at index 4,
    // where plain character order would put it at 48 - 32 = 16.
    const auto& short95 = GlyphOrderFor("fearialblack_29.TGA");
    ASSERT_EQ(short95.size(), 95u);
    EXPECT_EQ(short95[4], '0');
    EXPECT_EQ(short95[94], 223);
}

TEST(WideText, Code1252AndLatin1) {
    // In code page 1252 the byte 0x80 is the euro sign, U+20AC. With 1250 given, the byte keeps
    // its value as a character number.
    EXPECT_EQ(WidenText("A\x80\xE4", 1252), (std::u16string{u'A', 0x20AC, 0xE4}));
    EXPECT_EQ(WidenText("A\x80", 1250), (std::u16string{u'A', 0x80}));
    // Long text is cut, not refused: 5000 characters come out as 3999.
    EXPECT_EQ(WidenText(std::string(5000, 'x'), 1252).size(), 3999u);
}

TEST_F(FontManagerTest, BitmapFontsComeFromTheFirstMatchingFileAndAreShared) {
    AssetProblemCapture problems;
    // The 7 in the name has to agree with the row height of the picture. The definitions ask for 9
    // and 12, yet both end at this file, and the entry reports 7.
    WriteFile("fonts/Small_7.tga", FontPicture(7, 3, 4));
    Definitions(
        R"(<Font name="Small" size="9"/><Font name="Small" size="12"/><Font name="Missing" size="9"/>)");
    // This reference is read again after another number was looked up, so entries must stay where
    // they are when more are added.
    const FontEntry& first = FontManager::GetFont(0);
    ASSERT_NE(first.bitmapFont, 0);
    EXPECT_EQ(first.logFont.height, 7);
    EXPECT_EQ(first.logFont.faceName, "Small");
    EXPECT_EQ(FontManager::GetFont(1).bitmapFont, first.bitmapFont);
    EXPECT_EQ(FontManager::FontCount(), 1u);
    const BitmapFont* font = Engine::GetBitmapFont(first.bitmapFont);
    ASSERT_NE(font, nullptr);
    // The advance is the cell's 4 pixels plus 1.
    EXPECT_EQ(font->glyphs[0][' '].advance, 5.0f);
    EXPECT_EQ(font->glyphs[0]['#'].advance, 0.0f); // only three cells: ' ', '!', '"'
    EXPECT_EQ(FontManager::GetTextHeight(0), 7);
    // Two glyphs of 5 and a character without one (spacing 0 + 5).
    EXPECT_EQ(FontManager::GetTextWidth(0, " !#"), 15);

    problems.Clear();
    EXPECT_EQ(FontManager::GetFont(2).bitmapFont, 0);
    EXPECT_NE(problems.Last().find("Missing"), std::string::npos);
    // The failure is kept: no second search.
    problems.Clear();
    EXPECT_EQ(FontManager::GetFont(2).bitmapFont, 0);
    EXPECT_TRUE(problems.Last().empty());
    // Numbers outside the definitions.
    EXPECT_EQ(FontManager::GetFont(3).bitmapFont, 0);
    EXPECT_EQ(FontManager::GetTextHeight(3), 0);
    EXPECT_EQ(FontManager::GetTextWidth(-1, "x"), 0);
}

TEST_F(FontManagerTest, FontFilesWhoseNamesGiveNoUsableSizeAreRefused) {
    AssetProblemCapture problems;
    // Four ways to fail: no number in the name, a size of 0, a size of 40 in a picture 7 + 2 = 9
    // pixels high, and three bytes that are no TGA picture.
    WriteFile("fonts/NoSize.tga", FontPicture(7, 1, 4));
    WriteFile("fonts/Zero_0.tga", FontPicture(7, 1, 4));
    WriteFile("fonts/Huge_40.tga", FontPicture(7, 1, 4));
    WriteFile("fonts/Broken_7.tga", {1, 2, 3});
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"NoSize", "size"},
                          {"Zero", "size"},
                          {"Huge", "leaves no glyph row"},
                          {"Broken", "font Broken_7.tga: TGA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        problems.Clear();
        // Starts at -1 to show that a refused load writes 0 into the size as well.
        int32_t size = -1;
        EXPECT_EQ(LoadBitmapFont(c.name, size), 0);
        EXPECT_EQ(size, 0);
        EXPECT_NE(problems.Last().find(c.reason), std::string::npos) << problems.Last();
    }
    // A picture that was decoded before its font was refused must not leave its surface behind.
    EXPECT_TRUE(Engine::State().liveSurfaces.empty());
}

TEST_F(FontManagerTest, AMissingDefinitionFileIsReadOnce) {
    AssetProblemCapture problems;
    FontManager::SetDefinitionFile((root / "config/none.xml").string());
    // Clearing after the path is set proves that the report below comes from the first query: the
    // list is read on demand.
    problems.Clear();
    EXPECT_EQ(FontManager::GetTextHeight(0), 0);
    EXPECT_FALSE(problems.Last().empty());
    problems.Clear();
    EXPECT_EQ(FontManager::GetFont(0).bitmapFont, 0);
    EXPECT_EQ(FontManager::GetTextWidth(0, "abc"), 0);
    EXPECT_TRUE(problems.Last().empty());
}

TEST_F(FontManagerTest, ColourIndexesPickTheTextColours) {
    WriteFile("fonts/Small_7.tga", FontPicture(7, 3, 4));
    Definitions(R"(<Font name="Small" size="9"/>)");
    WritePicture("gfx_uif/textcolor_03.tga", 2, 2, 0xFF123456);
    // Neither this colour nor the same one in the picture without a number may turn up: index 16
    // answers 0.
    WritePicture("gfx_uif/textcolor_16.tga", 2, 2, 0xFF654321);
    WritePicture("gfx_uif/textcolor.tga", 2, 2, 0xFF654321);
    FontManager::Init(true);
    EXPECT_EQ(FontManager::GetTextColour(3), 0xFF123456u);
    EXPECT_EQ(FontManager::GetTextColour(16), 0u);
    struct Case {
        uint32_t given, drawn;
    };
    // The low part is an index and the top byte the alpha: 0x80000003 takes 0x123456 from index 3
    // and keeps 0x80. Index 0x10, which is 16, has no colour, so that value is drawn as given.
    const Case cases[] = {{0x80000003, 0x80123456}, {0xFF000003, 0xFF123456}, {0x40000010, 0x40000010}};
    for (const Case& c : cases) {
        ASSERT_TRUE(FontManager::DrawText(4, 0, {10, 20, 100, 40}, c.given, " !", 0));
        const DrawItem& item = Engine::Layer(4)->items.back();
        EXPECT_EQ(item.mode, kItemBitmapText);
        EXPECT_EQ(item.colour, c.drawn);
        EXPECT_EQ(item.dest.left, 10);
        EXPECT_EQ(item.dest.top, 20);
    }
    EXPECT_FALSE(FontManager::DrawText(4, 5, {0, 0, 1, 1}, 0, "x", 0));
}

TEST_F(FontManagerTest, SystemFontsFallBackToTheAlternativeFaceThenTheSystemsChoice) {
    Definitions(
        R"(<Font name="Sans" size="10"/><Font name="Serif" size="10"/><Font name="Mono" size="12"/>)");
    FontManager::SetGdiFonts(true);
    FontManager::SetFaces("", "Backup");
    // Stands in for the installed faces: Sans is found under its own name, while Serif is not and
    // gets Backup.
    FontManager::SetFaceQuery([](const std::string& face) { return face == "Sans" || face == "Backup"; });
    const FontEntry& sans = FontManager::GetFont(0);
    ASSERT_TRUE(sans.systemFont);
    EXPECT_EQ(sans.systemFont->face, "Sans");
    EXPECT_EQ(sans.systemFont->height, -13);
    EXPECT_EQ(sans.logFont.height, -13);
    EXPECT_EQ(FontManager::GetFont(1).systemFont->face, "Backup");
    // The entry keeps the name that was asked for; just the system font carries the replacement.
    EXPECT_EQ(FontManager::GetFont(1).logFont.faceName, "Serif");
    FontManager::SetFaces("", "");
    EXPECT_EQ(FontManager::GetFont(2).systemFont->face, "");
    EXPECT_EQ(FontManager::FontCount(), 3u);
    // The same font number again is the same entry.
    EXPECT_EQ(FontManager::GetFont(0).systemFont, sans.systemFont);
    // Changing the mode empties the entries, so references taken from GetFont before must not be
    // used after this.
    FontManager::SetGdiFonts(false);
    EXPECT_EQ(FontManager::FontCount(), 0u);
}

// A text over the map goes into the layer's own lists, which the frame
// draws in layer order: the scene's texts for a bitmap font, the blit
// texts for a system font. DrawText queues a sprite, sorted with the map.
TEST_F(FontManagerTest, TextsOverTheMapGoToTheLayersOwnLists) {
    WriteFile("fonts/Small_7.tga", FontPicture(7, 3, 4));
    Definitions(R"(<Font name="Small" size="9"/>)");
    const DrawLayer& layer = *Engine::Layer(7);
    ASSERT_TRUE(FontManager::DrawTextOver(7, 0, {10, 20}, 0xFFFFFFFFu, "!!"));
    ASSERT_EQ(layer.texts.size(), 1u);
    EXPECT_EQ(layer.texts[0].x, 10);
    EXPECT_EQ(layer.texts[0].y, 20);
    EXPECT_TRUE(layer.items.empty());
    EXPECT_FALSE(FontManager::DrawTextOver(7, 0, {10, 20}, 0xFFFFFFFFu, ""));
    EXPECT_FALSE(FontManager::DrawTextOver(7, 5, {10, 20}, 0xFFFFFFFFu, "!"));
    ASSERT_TRUE(FontManager::DrawText(7, 0, {10, 20, 10, 20}, 0xFFFFFFFFu, "!!", 0));
    EXPECT_EQ(layer.items.size(), 1u);

    FontManager::SetGdiFonts(true);
    FontManager::SetFaceQuery([](const std::string&) { return true; });
    ASSERT_TRUE(FontManager::GetFont(0).systemFont);
    // One layer up: a layer's blits come before its pictures.
    ASSERT_TRUE(FontManager::DrawTextOver(7, 0, {30, 40}, 0xFFFFFFFFu, "Sign"));
    const DrawLayer& above = *Engine::Layer(8);
    ASSERT_EQ(above.blitTexts.size(), 1u);
    EXPECT_EQ(above.blitTexts[0].count, 4);
    EXPECT_EQ(above.blitTexts[0].x, 30);
    EXPECT_TRUE(layer.blitTexts.empty());
    EXPECT_EQ(layer.items.size(), 1u);
    FontManager::SetGdiFonts(false);
}

TEST_F(FontManagerTest, TheDefaultFontsOfTheGameDataAllLoad) {
    AssetProblemCapture problems;
    // Replaces the fixture's mounts by the real data. The path is relative, so the test has to run
    // in the folder that holds gamedata.
    VfsShutdown();
    RegisterStandardSourceTypes();
    ASSERT_TRUE(VfsAddSource("file", "gamedata"));
    ASSERT_TRUE(VfsAddVirtualDir("fonts", "fonts"));
    FontManager::SetDefinitionFile("gamedata/config/fonts.xml");
    // Called for its effect: the first lookup reads the definition file, and before that the
    // registry has nothing to count.
    FontManager::GetFont(0);
    const int32_t count = GetFontRegistry().Count();
    ASSERT_GE(count, 1);
    for (int32_t n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        const FontEntry& entry = FontManager::GetFont(n);
        ASSERT_NE(entry.bitmapFont, 0) << problems.Last();
        const BitmapFont* font = Engine::GetBitmapFont(entry.bitmapFont);
        for (uint8_t c : std::string("AZaz09!?"))
            EXPECT_GT(font->glyphs[0][c].advance, 0.0f) << c;
        EXPECT_GT(FontManager::GetTextWidth(n, "Marrowdale"), FontManager::GetTextWidth(n, "Mar"));
    }
}

} // namespace

// "MD.ini"'s language settings reach the text drawing: a code page makes
// the game draw every text in system fonts through the platform's renderer,
// installed in the engine while the game runs.
#include "app/start_config.h"
#include "app/text_settings.h"
#include "engine/engine_services.h"
#include "engine/font_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TextSettingsCase {
    const char* what;
    int32_t codePage;
    int32_t charSet;
    bool systemFonts;
    uint32_t widenedWith;
};

class TextSettings : public testing::TestWithParam<TextSettingsCase> {
protected:
    void SetUp() override { FontManager::Reset(); }
    void TearDown() override {
        FontManager::Reset();
        Engine::SetSystemTextRenderer(nullptr);
    }
};

TEST_P(TextSettings, ChooseTheFontsAndTheirRenderer) {
    const TextSettingsCase& c = GetParam();
    StartSettings settings;
    settings.codePage = c.codePage;
    settings.charSet = c.charSet;
    std::unique_ptr<SystemFontRenderer> renderer;
    ApplyTextSettings(settings, "gamedata", renderer);
    EXPECT_EQ(FontManager::UsesGdiFonts(), c.systemFonts);
    EXPECT_EQ(GetTextCodePage(), c.widenedWith);
    EXPECT_EQ(renderer != nullptr, c.systemFonts);
    EXPECT_EQ(Engine::GetSystemTextRenderer() != nullptr, c.systemFonts);
    // The renderer leaves the engine with the game.
    renderer.reset();
    EXPECT_EQ(Engine::GetSystemTextRenderer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSettings,
                         testing::Values(TextSettingsCase{"no code page: bitmap fonts", 0, -1, false, 1252},
                                         TextSettingsCase{"central European", 1250, 238, true, 1250},
                                         TextSettingsCase{"western", 1252, -1, true, 1252}));

} // namespace

/*
 * Applies the language settings to the engine's text drawing. ApplyTextSettings sets the character
 * set and faces, and with a code page also installs a SystemFontRenderer, which owns the renderer
 * while the engine is handed a plain pointer to it.
 */
#include "app/text_settings.h"

#include "engine/engine_services.h"
#include "engine/font_manager.h"
#include "engine/platform_text_renderer.h"
#include "platform/video/ttf_text_renderer.h"

#include <cstdio>

SystemFontRenderer::SystemFontRenderer() = default;

SystemFontRenderer::~SystemFontRenderer() {
    // Another renderer installed since then is left in place.
    if (renderer_ && Engine::GetSystemTextRenderer() == renderer_.get())
        Engine::SetSystemTextRenderer(nullptr);
}

bool SystemFontRenderer::Install(const std::string& dataFolder, std::string& error) {
    fonts_ = plat::MakeTtfTextRenderer({dataFolder + "/fonts", plat::kDejaVuFontFolder}, &error);
    if (!fonts_)
        return false;
    // Declared after fonts_, renderer_ is destroyed first, while the fonts it was built on still
    // exist.
    renderer_ = std::make_unique<PlatformTextRenderer>(*fonts_);
    Engine::SetSystemTextRenderer(renderer_.get());
    return true;
}

void ApplyTextSettings(const StartSettings& settings, const std::string& dataFolder,
                       std::unique_ptr<SystemFontRenderer>& renderer) {
    if (settings.charSet >= 0)
        SetTextCharSet(uint8_t(settings.charSet));
    FontManager::SetFaces(settings.font, settings.fontAlternative);
    if (settings.codePage == 0)
        return;
    SetTextCodePage(uint32_t(settings.codePage));
    FontManager::SetGdiFonts(true);
    // A renderer passed in from before ends here, ahead of the new one's Install.
    renderer = std::make_unique<SystemFontRenderer>();
    std::string error;
    if (!renderer->Install(dataFolder, error)) {
        std::fprintf(stderr, "marrowdale: texts in system fonts cannot be drawn: %s\n", error.c_str());
        renderer.reset();
    }
}

// The language settings of "MD.ini" applied to the drawing of texts: a code
// page switches every text to system fonts, drawn by the platform's font
// renderer and widened with that code page; the character set and the
// faces go with them.
#pragma once

#include "app/start_config.h"

#include <memory>
#include <string>

class PlatformTextRenderer;
namespace plat {
class TextRenderer;
}

// The system-font renderer while it is installed in the engine; ending it
// takes it out again.
class SystemFontRenderer {
public:
    SystemFontRenderer();
    ~SystemFontRenderer();
    SystemFontRenderer(const SystemFontRenderer&) = delete;
    SystemFontRenderer& operator=(const SystemFontRenderer&) = delete;

    // Renders in the installation's own copy of the free font, else the
    // system's; false with the reason when neither can be read.
    bool Install(const std::string& dataFolder, std::string& error);

private:
    std::unique_ptr<plat::TextRenderer> fonts_;
    std::unique_ptr<PlatformTextRenderer> renderer_;
};

// Applies the settings before the fonts are first used. With a code page it
// installs the system-font renderer into `renderer` (null when the platform
// has no fonts; the texts then stay unmeasured and undrawn, with a line on
// stderr). Without one the bitmap fonts stay.
void ApplyTextSettings(const StartSettings& settings, const std::string& dataFolder,
                       std::unique_ptr<SystemFontRenderer>& renderer);

/*
 * Moves the user's settings between GameStatus.xml and the running program. StartUserData fills in
 * the high scores first and then reads the status file, ApplyUserSettings hands the settings to
 * engine, sound and skins, and StopUserData copies gamma and skin back into that same settings
 * object just before it is written.
 */
#include "app/user_data.h"

#include "app/fe_highscore.h"
#include "app/game_status.h"
#include "app/highscores.h"
#include "app/message_box.h"
#include "app/progress_screen.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "platform/file_system.h"
#include "ui/skins.h"
#include "view/sound_events.h"
#include "view/sound_system.h"

#include <algorithm>

void StartUserData(const std::string& installFolder, HandlerRegistry& registry) {
    RegisterMessageBoxHandlers(registry);
    RegisterProgressHandlers(registry);
    RegisterHighscoreHandlers(registry);
    ResetHighscores();
    ReadGameStatus(installFolder);
}

void ApplyUserSettings(const std::string& installFolder) {
    const UserSettings& settings = GetUserSettings();
    const float gamma = settings.display.Gamma;
    Engine::SetGamma(gamma, gamma, gamma);
    *Engine::VSyncFlag() = settings.display.VSync ? 1 : 0;
    // The volumes the player chose last time: the effects volume is also the
    // interface sounds'.
    SetSfxVolume(settings.display.SoundVolume);
    // The cast needs a value that is not negative: a stored -1 is raised to 0 here, while the cast
    // alone would give 4294967295.
    SetMusicVolume(uint32_t(std::max(settings.display.MusicVolume, 0)));
    plat::PathInfo info;
    const std::string& skin = settings.CurrentSkin;
    if (!skin.empty() && plat::GetPathInfo(installFolder + "/skins/" + skin, info) &&
        info.kind == plat::PathKind::Folder)
        Skins::Program().SetSkin(skin);
}

bool StopUserData() {
    UserSettings& settings = GetUserSettings();
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    // Red stands for the three channels, which ApplyUserSettings sets alike. A failed or
    // out-of-range reading keeps the stored gamma.
    if (Engine::GetGamma(&red, &green, &blue) && red >= kMinGamma && red <= kMaxGamma)
        settings.display.Gamma = red;
    if (!Skins::Program().GetSkinName().empty())
        settings.CurrentSkin = Skins::Program().GetSkinName();
    return WriteGameStatus();
}

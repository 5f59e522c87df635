// Reads arbitrary bytes as the user's settings file and checks that every
// value kept lies in its range and that a failed read changed nothing; a
// failed read's salvage, element by element, keeps the ranges too.
#include "app/game_status.h"
#include "check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UserSettings settings;
    HighscoreTable table;
    table.Reset(0);
    const UserSettings before = settings;
    const HighscoreTable tableBefore = table;
    std::string error;
    const bool read =
        ReadGameStatusText(std::string(reinterpret_cast<const char*>(data), size), settings, table, error);
    if (!read && (!(settings == before) || table.Entries() != tableBefore.Entries()))
        __builtin_trap();
    if (!read)
        SalvageGameStatusText(InputText(data, size), settings, table);
    const DisplaySettings& d = settings.display;
    if (!(d.Gamma >= kMinGamma && d.Gamma <= kMaxGamma) ||
        !(d.SoundVolume >= 0.0f && d.SoundVolume <= 1.0f) || d.MusicVolume < 0 ||
        d.MusicVolume > kMaxMusicVolume || table.Count() != kHighscoreCount ||
        settings.player.Playername.size() > kMaxSettingsNameLength ||
        settings.player.CompanyName.size() > kMaxSettingsNameLength ||
        settings.CurrentSkin.size() > kMaxSettingsNameLength)
        __builtin_trap();
    for (const HighscoreEntry& entry : table.Entries())
        if (entry.name.size() > kHighscoreNameLength || entry.time < 0)
            __builtin_trap();
    return 0;
}

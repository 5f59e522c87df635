// "GameStatus.xml": what belongs to the user from one run to the next (the
// display and sound settings, the cursor, the skin, the player's name,
// company, colours and logo, the high scores and the campaign progress),
// kept under the user's settings folder and read at start-up, written at
// shutdown.
#pragma once

#include "app/highscores.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DisplaySettings {
    int32_t ScreenHeight = 768;
    int32_t ScreenWidth = 1024;
    int32_t ColorDepth = 16;
    uint8_t VSync = 1;
    // 0: the display's own.
    int32_t Refreshrate = 0;
    float Gamma = 1.0f;
    // 0 to 1.
    float SoundVolume = 1.0f;
    // 0 to 127.
    int32_t MusicVolume = 100;
    uint8_t Cursor = 0;

    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

struct PlayerSettings {
    std::string Playername;
    std::string CompanyName;
    int32_t Color = 0;
    int32_t Logo = 0;
    int32_t VehicleColor = 0;

    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

struct UserSettings {
    DisplaySettings display;
    std::string CurrentSkin;
    PlayerSettings player;
    // Progress in the three mission sets: the highest mission row the
    // player may start, -1 before any mission of the set was won.
    std::array<int32_t, 3> missionProgress{-1, -1, -1};

    friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// What the file's values are held to when read.
inline constexpr float kMinGamma = 0.2f;
inline constexpr float kMaxGamma = 2.0f;
inline constexpr int32_t kMaxMusicVolume = 127;
// The longest name, company name or skin name kept, in bytes.
inline constexpr size_t kMaxSettingsNameLength = 63;

// The program's settings.
UserSettings& GetUserSettings();

// Writes the file in its fixed shape (names escaped, points and times in
// 64 bits) through a temporary file and a rename; false, with the
// reason in error and the old file as it was, when that failed.
bool WriteGameStatusFile(const std::string& path, const UserSettings& settings, const HighscoreTable& table,
                         std::string& error);
// Reads a whole document into the settings and the table. Values are
// clamped to their ranges, names cut to their length, entries outside the
// table ignored. False, with the reason in error and both left exactly as
// they were, when the document does not parse.
bool ReadGameStatusText(const std::string& text, UserSettings& settings, HighscoreTable& table,
                        std::string& error);

// Reads each element of a damaged document alone, taking those that parse
// (each setting and each high score checked on its own) and skipping the
// rest.
void SalvageGameStatusText(std::string_view text, UserSettings& settings, HighscoreTable& table);

enum class GameStatusRead { Read, Missing, Unreadable, SetAside };
// Reads the file. A missing file changes nothing; one that does not parse
// or cannot be read whole gives what can be read of it (of its first 4 MiB)
// and is renamed "<path>.bad" (or ".bad2", ".bad3", ...: an older damaged
// file is never replaced), so that the next write does not replace the
// player's data unseen; `keptAs`, when given, receives its new name.
// Anything else in its place (a folder, say) is left alone.
GameStatusRead ReadGameStatusFile(const std::string& path, UserSettings& settings, HighscoreTable& table,
                                  std::string& error, std::string* keptAs = nullptr);

// The program's file: "GameStatus.xml" in the user's settings folder.
std::string GameStatusPath();
// Copies the installation's "config/GameStatus.xml" to the user's folder
// when the user has none yet; true when a copy was made.
bool SeedGameStatus(const std::string& installFolder);
// Start-up: seeds the file from the installation folder, then reads it
// into the program's settings and high-score table, logging what failed.
// A file that could be neither read nor set aside is never written over;
// one set aside leaves a notice for the player.
void ReadGameStatus(const std::string& installFolder);
// The notice for the player about a damaged file set aside at start-up,
// once: empty when there is none (or it was taken).
std::string TakeGameStatusNotice();
// The display settings the program's file keeps (or, before it is made,
// the installation's copy), read without touching the program's settings:
// the window opens before the settings are read. None without a file that
// parses.
std::optional<DisplaySettings> PeekSavedDisplay(const std::string& installFolder);
// Shutdown: writes the program's settings and high scores; a failure is
// logged and reported as false.
bool WriteGameStatus();

// The machine-level start configuration read before any game data: the ini
// file "MD.ini" of the installation (language, fonts, version, display
// device and modes) and the start list "start.ini".
#pragma once

#include "app/ini_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A display mode as "MD.ini" lists it; valid is 1 for every record read.
struct DisplayModeRecord {
    int32_t width = 0, height = 0, depth = 0, refresh = 0, valid = 0;
    bool operator==(const DisplayModeRecord&) const = default;
};

// A display device the engine offers: its name and identifier.
struct StartDisplayDevice {
    std::string name;
    std::array<uint8_t, 16> guid{};
};

struct StartSettings {
    char languageLetter = 'g';
    std::string version = "0.04";
    std::string saveHeader = "MRD - Version 0.04";
    int32_t codePage = 0;
    int32_t charSet = -1;
    std::string font, fontAlternative;
    bool textureStagesLimit = false;
    // Set when "MD.ini" named a device the engine offers.
    bool deviceChosen = false;
    std::array<uint8_t, 16> deviceGuid{};
    std::vector<DisplayModeRecord> modes;
};

// The most display modes read of one device.
inline constexpr int32_t kMaxIniModes = 256;

// Reads the settings of "MD.ini"'s text; `devices` is the engine's list.
StartSettings ReadIniConfig(std::string_view text, const std::vector<StartDisplayDevice>& devices);
// A mode value "WxHxDxR:N": the fields read in order until one is missing,
// the rest 0, valid 1.
DisplayModeRecord ParseIniMode(std::string_view value);

// The start screens of "start.ini"'s text, each as its word, a blank and its
// number; the intro lines are skipped. Nothing else uses the list.
std::vector<std::string> ReadStartIni(std::string_view text);

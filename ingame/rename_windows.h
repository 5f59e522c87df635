// The renaming windows: a station's name ("UIF_NewStationName") and a
// town's ("UIF_NewCityNameDlg"), each made for the one it renames. Okay posts
// the new name as a command; Cancel closes the window unchanged.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <optional>
#include <string>

class UifControl;

// What both windows share: the name field, shown and read back, and Cancel.
class RenameWindow : public InGameWindow {
public:
    // "Cancel": closes this window unchanged, wherever it stands.
    void CloseUnchanged(UifControl* control);

protected:
    using InGameWindow::InGameWindow;
    // Places the window and shows the name (none: null) in its field, which
    // takes names up to the longest a name may be.
    void ShowName(const std::string* shown);
    // The name typed, cut to the longest; none without the field.
    std::optional<std::string> TypedName();
};

class UIF_NewStationName : public RenameWindow {
public:
    // Renames the station of the object id; 0 renames nothing.
    explicit UIF_NewStationName(uint32_t station = 0);

    // The layout's handlers, bound to the open window: "Init" shows the
    // station's name, "Okay" renames it and closes the window, "Cancel"
    // closes it unchanged; each closes this window wherever it stands.
    void ShowStationName(UifControl* control);
    void RenameStation(UifControl* control);

    uint32_t StationId() const { return station_; }

private:
    uint32_t station_ = 0;
};

class UIF_NewCityNameDlg : public RenameWindow {
public:
    // Renames the town of the index; 0 renames nothing.
    explicit UIF_NewCityNameDlg(int32_t town = 0);

    // As the station's: "Init", "Okay" and "Cancel".
    void ShowTownName(UifControl* control);
    void RenameTown(UifControl* control);

    int32_t TownIndex() const { return town_; }

private:
    int32_t town_ = 0;
};

// Opens the renaming window over the station or the town.
bool OpenStationRename(uint32_t station);
bool OpenTownRename(int32_t town);

// Registers both windows and their handlers.
void InstallRenameWindows();

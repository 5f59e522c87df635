/*
 * Turns tool numbers and actions into picture file names and sets them on buttons. ForValue sorts
 * a dialog's value by number range and passes the remainder to the matching name function. Names
 * are only composed here, with no check that the picture exists.
 */
#include "ingame/tool_icons.h"

#include "ingame/construction_tools.h"
#include "ui/widgets/button.h"

#include <cstdio>

namespace ToolIcons {

namespace {

// A format with one placeholder ignores b. Names are cut at 63 characters.
std::string Numbered(const char* format, int32_t a, int32_t b = 0) {
    char name[64];
    std::snprintf(name, sizeof name, format, a, b);
    return name;
}

} // namespace

std::string Route(int32_t row) {
    return Numbered("tool_route_%03d.tga", row);
}

std::string Station(int32_t row) {
    return Numbered("tool_station_%03d.tga", row);
}

std::string SpecialTrack(int32_t group, int32_t row) {
    return Numbered("tool_special_%03d_%d.tga", group, row);
}

std::string Demolish(Dialog dialog) {
    switch (dialog) {
    case Dialog::Track:
        return "tool_demolish_track.tga";
    case Dialog::Road:
        return "tool_demolish_road.tga";
    case Dialog::Other:
        break;
    }
    return "tool_demolish_station.tga";
}

std::string WaterTower() {
    return "tool_water_tower.tga";
}

std::string Signal(int32_t kind) {
    return kind == 0 ? "tool_signal.tga" : "tool_path_signal.tga";
}

std::string SquareBuilding() {
    return "tool_square_building.tga";
}

std::string ActionIcon(Action action, int32_t width) {
    // Indexed by Action, so the order must match the enum: Okay at width 40 gives
    // "tool_okay_40.tga".
    static constexpr const char* kNames[] = {"undo", "okay", "cancel"};
    char name[64];
    std::snprintf(name, sizeof name, "tool_%s_%d.tga", kNames[int(action)], width);
    return name;
}

std::string Group(int32_t b) {
    return Numbered("group_%d.tga", b);
}

std::string StorageHall() {
    return "tool_storage_hall.tga";
}

std::string Headquarters() {
    return "tool_headquarters.tga";
}

std::string Bar(int32_t n) {
    return Numbered("bar_%02d.tga", n);
}

std::string Panel(int32_t n) {
    return Numbered("panel_%02d.tga", n);
}

// The tests run upwards and each relies on the earlier ones having returned. For Track, 1012
// becomes Station(12), "tool_station_012.tga", and 3500 the path signal; for Road, 3000 and above
// has no picture.
std::string ForValue(Dialog dialog, int32_t value) {
    if (value < 0)
        return {};
    if (dialog == Dialog::Other) {
        if (value < 1000)
            return Station(value);
        return Demolish(Dialog::Other);
    }
    if (value < 1000)
        return Route(value);
    if (value < 2000)
        return Station(value - 1000);
    if (dialog == Dialog::Road)
        return value < 3000 ? Demolish(Dialog::Road) : std::string();
    if (value < 3000)
        return WaterTower();
    if (value < 4000)
        return Signal(value >= 3500 ? 1 : 0);
    if (value < 5000)
        return Demolish(Dialog::Track);
    // The last three digits are the track type: in group 2, a value ending in 005 gives
    // "tool_special_002_5.tga".
    if (const int32_t group = SpecialTrackRowOf(value); group >= 0)
        return SpecialTrack(group, value % 1000);
    if (value >= 11000 && value < 12000)
        return SquareBuilding();
    return {};
}

void Show(Button* button, const std::string& icon) {
    if (!button)
        return;
    button->SetIcon(icon, 1);
    // An empty name also switches the caption back on.
    button->SetIconReplacesCaption(!icon.empty());
}

void ShowAction(Button* button, Action action) {
    // The width in the layout record picks the file, so a resized button asks for another picture.
    if (button)
        button->SetIcon(ActionIcon(action, button->GetLayoutRecord().Rect.Width()), 1);
}

} // namespace ToolIcons

// The map's hover tooltip: when the pointer rests on a vehicle it shows the
// vehicle's info text, on a building the text of its kind (a factory, a
// storage hall, a station or the headquarters its own; a town's house the
// text of its town). The box follows the pointer and goes when the pointer
// leaves the object or moves over a window. While the map view's developer
// display is on, an object with a debug text shows that instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class MapObject;

// How long the pointer rests before the box shows, in milliseconds.
inline constexpr uint32_t kVehicleToolTipDelayMs = 5;
inline constexpr uint32_t kBuildingToolTipDelayMs = 500;

// The per-frame step while the map screen, or a window of the running game
// over it, is on top.
void UpdateWorldToolTip();
// Drops the tooltip (a front-end screen came up, the game ends).
void ResetWorldToolTip();
// The text of the tooltip shown by the last step; none while none shows.
std::optional<std::string> ShownWorldToolTip();

// The tooltip text of a building by its kind; none for a kind without one
// and for a house that belongs to no town.
std::optional<std::string> BuildingToolTipText(const MapObject& building);
// The object's debug text (a vehicle's dump); none when it has none.
std::optional<std::string> DebugToolTipText(const MapObject& object);

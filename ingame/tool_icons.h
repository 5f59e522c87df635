// The pictures of the construction dialogs', the control bar's and the
// panel's buttons: one interface picture per tool, way type and action,
// painted by the art tool under the names given here, so that the game and
// the tool agree on them.
#pragma once

#include <cstdint>
#include <string>

class Button;

namespace ToolIcons {

// Which dialog a construction value belongs to: the values overlap.
enum class Dialog { Track, Road, Other };

// The picture of a way (a RouteBuilder row).
std::string Route(int32_t row);
// The picture of a station of the Station row.
std::string Station(int32_t row);
// A switch, crossing or curve (SpecialTracks row) on a track type (its
// RouteBuilder row).
std::string SpecialTrack(int32_t group, int32_t row);
std::string Demolish(Dialog dialog);
std::string WaterTower();
// Kind 0 the block signal, 1 the path signal.
std::string Signal(int32_t kind);
std::string SquareBuilding();
// The action buttons' pictures at the two widths they come in.
enum class Action { Undo, Okay, Cancel };
std::string ActionIcon(Action action, int32_t width);

// The pictures of the pre-menus' six vehicle groups (road, rail, water,
// helicopters, aircraft, airships) and of the construction pre-menu's
// storage hall and headquarters.
std::string Group(int32_t b);
std::string StorageHall();
std::string Headquarters();

// The pictures of the control bar's button n and of the panel's.
std::string Bar(int32_t n);
std::string Panel(int32_t n);

// The picture of a dialog's tool value; empty for no tool (-1).
std::string ForValue(Dialog dialog, int32_t value);

// Gives the button the picture in place of its caption (none for an empty
// name).
void Show(Button* button, const std::string& icon);
// Gives an action button its mark beside the caption.
void ShowAction(Button* button, Action action);

} // namespace ToolIcons

#include "app/game_dump.h"

#include "app/game_shell.h"
#include "app/shell_hooks.h"
#include "data/text_tables.h"
#include "data/xlat_texts.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/net_carrier.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "platform/utf8.h"
#include "platform/video/window.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "view/map_view_requests.h"
#include "view/map_view_state.h"
#include "view/vehicle_drawing.h"
#include "world/game_clock.h"
#include "world/map_object.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

// The view's switches that the key table turns: the shell's own, then the
// in-game screens' (the control bar's toggles, the minimap).
std::string DumpViewSwitches(World& world) {
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    const MapViewState& view = MapViewOf(world);
    std::string out = "{\"zoom\": " + std::to_string(Viewport::GetZoomLevel()) +
                      ", \"water\": " + flag(view.waterDetail != 0) +
                      ", \"overlay\": " + std::to_string(view.viewToggle) +
                      ", \"cell_marker\": " + flag(view.cursorMarkerShown != 0) +
                      ", \"block_overlay\": " + std::to_string(*GetDirtyOverlayMode(world)) +
                      ", \"stats_line\": " + flag(*Engine::StatsOverlayFlag() != 0) +
                      ", \"smoke\": " + flag(VehicleDrawStateOf(world).smoke) +
                      ", \"vehicle_labels\": " + flag(VehicleDrawStateOf(world).labels) +
                      ", \"cursor_shown\": " + flag(MouseInput::Program().IsCursorVisible()) +
                      ", \"detailed_terrain\": " + flag(view.detailedTerrain != 0) +
                      ", \"text_ids\": " + flag(TextTables::ShowTextIds()) +
                      ", \"text_marker\": " + flag(GetShowXlatMarker()) +
                      ", \"text_letter\": " + std::to_string(int(uint8_t(GetXlatTexts().Letter())));
    DisplayMode mode;
    std::array<uint8_t, 16> guid{};
    if (Engine::GetDisplayMode(&guid, &mode))
        out += ", \"display_mode\": \"" + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
               "x" + std::to_string(mode.bitsPerPixel) + "\", \"full_screen\": " + flag(ProgramFullScreen());
    if (const auto& more = ProgramShellHooks().displayState)
        if (const std::string members = more(); !members.empty())
            out += ", " + members;
    return out + "}";
}

// The filled load slots of all the schedule's stops.
uint32_t FilledLoadSlots(const VehicleSchedule* schedule) {
    uint32_t filled = 0;
    for (uint32_t i = 0; schedule && i < schedule->GetStopCount(); ++i) {
        const int32_t* slots = nullptr;
        const uint32_t used = schedule->GetProducts(i, &slots);
        for (uint32_t k = 0; slots && k < used; ++k)
            filled += slots[k] != -1 ? 1 : 0;
    }
    return filled;
}

// The cargo of each stop's filled load slots, one list a stop: a product's
// number, or 998 and 999 for the passengers and mail shared along the line.
std::string StopCargo(const VehicleSchedule* schedule) {
    std::string out = "[";
    for (uint32_t i = 0; schedule && i < schedule->GetStopCount(); ++i) {
        const int32_t* slots = nullptr;
        const uint32_t used = schedule->GetProducts(i, &slots);
        out += i > 0 ? ", [" : "[";
        bool first = true;
        for (uint32_t k = 0; slots && k < used; ++k)
            if (slots[k] != -1) {
                out += (first ? "" : ", ") + std::to_string(slots[k]);
                first = false;
            }
        out += "]";
    }
    return out + "]";
}

std::string StackNames(const ScreenStack& stack) {
    const std::vector<std::string> names = stack.Names();
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? ", " : "") + JsonString(names[i]);
    return out + "]";
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    const std::vector<uint32_t> chars = plat::DecodeUtf8(text);
    // DecodeUtf8 drops bad bytes; a text that lost some is marked.
    size_t encoded = 0;
    for (uint32_t c : chars)
        encoded += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    for (uint32_t c : chars) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                plat::AppendUtf8(out, c);
            }
        }
    }
    if (encoded != text.size())
        out += "\xEF\xBF\xBD";
    return out + "\"";
}

namespace {

// Whether the button is drawn pressed: a checked toggle, check box or radio
// button, or one held down now.
bool ButtonDown(const Button& button) {
    return button.IsChecked() || button.GetState() == 1 || button.GetState() == 5;
}

// The captions of the dialog's buttons, each with its button's number and
// width and the caption's width in the button's font, so that a check can
// see a caption that runs past its button, and the button's own picture
// (empty for none); a button with a picture and no caption is listed too.
std::string ButtonCaptions(const Dialog& dialog) {
    std::string out = "[";
    UiPainter& painter = DialogManager::Program().Painter();
    for (int32_t n = 0; n < dialog.GetControlCount(); ++n) {
        const Button* button = dialog.GetControlAs<Button>(n);
        if (!button || (button->GetCaption().empty() && button->GetIconImage().empty()))
            continue;
        const UifLayoutRecord& record = button->GetLayoutRecord();
        out += std::string(out.size() > 1 ? ", " : "") + "{\"n\": " + std::to_string(n) +
               ", \"text\": " + JsonString(button->GetCaption()) +
               ", \"width\": " + std::to_string(record.Rect.Width()) +
               ", \"text_width\": " + std::to_string(painter.TextWidth(record.Font, button->GetCaption())) +
               ", \"enabled\": " + (button->IsDisabled() ? "false" : "true") +
               ", \"icon\": " + JsonString(button->GetIconImage()) +
               ", \"down\": " + (ButtonDown(*button) ? "true" : "false") + "}";
    }
    return out + "]";
}

// The open dialogs, and the captions of each one's buttons.
std::string DumpDialogs() {
    std::string out = "  \"dialogs\": [";
    const std::vector<Dialog*> dialogs = DialogManager::Program().GetOpenDialogs();
    for (size_t i = 0; i < dialogs.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"layout\": " + JsonString(dialogs[i]->GetName()) +
               ", \"shown\": " + (dialogs[i]->IsVisible() ? "true" : "false") + "}";
    out += "],\n";
    out += "  \"button_captions\": [";
    for (size_t i = 0; i < dialogs.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"layout\": " + JsonString(dialogs[i]->GetName()) +
               ", \"captions\": " + ButtonCaptions(*dialogs[i]) + "}";
    out += "],\n";
    return out;
}

// The game's date, its map's size and its speed.
std::string DumpDateAndSpeed(Game& game) {
    std::string out;
    LoopClock& clock = game.Clock();
    const uint64_t ticks = clock.GetTickCount();
    const uint32_t month = clock.GetMonth();
    const uint32_t year = clock.GetCurrentYear();
    // The day from the ticks into the month, over the month's days.
    const uint64_t monthTicks = kCalendarTicksPerYear / 12;
    const uint64_t intoMonth = ticks % kCalendarTicksPerYear - month * monthTicks;
    const uint32_t day = uint32_t(1 + intoMonth * DaysInMonth(month, year) / monthTicks);
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, "  \"date\": {\"year\": %u, \"month\": %u, \"day\": %u},\n", year,
                  month + 1, day);
    out += buffer;
    std::snprintf(buffer, sizeof buffer, "  \"map_size\": [%u, %u],\n", game.MapWidth(), game.MapHeight());
    out += buffer;
    // A network game runs at the host's speed.
    NetSession& session = game.Session();
    const float speed = session.IsNetworkGame() ? session.Carrier().SpeedFactor() : clock.GetSpeed();
    std::snprintf(buffer, sizeof buffer, "  \"speed\": %g,\n  \"paused\": %s,\n", double(speed),
                  speed == 0.0f ? "true" : "false");
    out += buffer;
    return out;
}

// Where this peer stands, and the world's checksum there, so that peers
// standing at the same tick can be compared; null out of a network game.
std::string DumpNetwork(Game& game) {
    NetSession& session = game.Session();
    if (!session.IsNetworkGame())
        return "  \"network\": null,\n";
    std::vector<uint8_t> saved;
    uint32_t hash = 0;
    std::string reason;
    const bool hashed = SaveGameToMemory(game, saved) && HashSavedGame(saved, hash, reason);
    // The player flags the host sent (players 0 and 1, a byte each).
    const auto* carrier = dynamic_cast<const NetCarrier*>(&session.Carrier());
    const uint16_t flags = carrier ? carrier->PlayerFlags() : 0;
    char hashText[16] = "null";
    if (hashed)
        std::snprintf(hashText, sizeof hashText, "\"%08x\"", hash);
    char buffer[192];
    std::snprintf(buffer, sizeof buffer,
                  "  \"network\": {\"host\": %s, \"player\": %u, \"players\": %u, \"tick\": %u, "
                  "\"in_sync\": %s, \"world_hash\": %s, \"flags\": %u},\n",
                  session.IsHost() ? "true" : "false", unsigned(session.Carrier().LocalPlayerId()),
                  unsigned(session.Carrier().ConnectedPlayers()), session.GetTickCounter(),
                  session.Carrier().InSync() ? "true" : "false", hashText, unsigned(flags));
    return buffer;
}

// The companies' slots (the last is the towns' and nobody's), names,
// managers, colours, signs and vehicle colours, with their vehicles and
// stations and the income each has booked since it began.
std::string DumpCompanies(World& world) {
    uint32_t vehicles[kPlayerSlotCount] = {}, stations[kPlayerSlotCount] = {};
    for (const Vehicle* v : AllVehicles(world))
        if (v->GetOwner() >= 0 && uint32_t(v->GetOwner()) < kPlayerSlotCount)
            ++vehicles[v->GetOwner()];
    for (const Station* s : AllStations(world))
        if (s->GetOwner() >= 0 && uint32_t(s->GetOwner()) < kPlayerSlotCount)
            ++stations[s->GetOwner()];
    std::string out = "  \"companies\": [";
    bool first = true;
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        const Player* p = slot == uint32_t(kNeutralOwner) ? nullptr : GetPlayer(world, slot);
        if (p == nullptr)
            continue;
        out += std::string(first ? "" : ", ") + "{\"slot\": " + std::to_string(slot) +
               ", \"name\": " + JsonString(p->GetCompanyName()) +
               ", \"manager\": " + JsonString(p->GetManagerName()) +
               ", \"colour\": " + std::to_string(p->GetColourIndex()) +
               ", \"sign\": " + std::to_string(p->GetGraphicNumber()) +
               ", \"vehicle_colour\": " + std::to_string(p->GetVehicleColour()) +
               ", \"money\": " + std::to_string(p->GetMoney()) +
               ", \"vehicles\": " + std::to_string(vehicles[slot]) +
               ", \"stations\": " + std::to_string(stations[slot]) +
               ", \"income\": " + std::to_string(p->GetStatistics() ? p->GetStatistics()->GetRowSum(2) : 0) +
               "}";
        first = false;
    }
    return out + "],\n";
}

// Every vehicle with its tile, its state, whether it found no way to its
// next stop, the station stops of its schedule, the load slots filled over
// them and their cargo, and the schedule's result so far (fares less the
// running costs).
std::string DumpVehicleList(World& world) {
    std::string out = "  \"vehicle_list\": [";
    bool first = true;
    for (const Vehicle* v : AllVehicles(world)) {
        const VehicleSchedule* schedule = v->GetSchedule();
        int32_t x = 0, y = 0;
        v->GetHeadPosition(x, y);
        out += std::string(first ? "" : ", ") + "{\"id\": " + std::to_string(v->GetId()) + ", \"at\": [" +
               std::to_string(x) + ", " + std::to_string(y) + "]" +
               ", \"owner\": " + std::to_string(v->GetOwner()) +
               ", \"state\": " + std::to_string(v->GetState()) +
               ", \"no_route\": " + (v->HasNoRouteNotice() ? "true" : "false") + ", \"stops\": " +
               (schedule ? std::to_string(schedule->GetStationStopCount()) : std::string("null")) +
               ", \"loads\": " + std::to_string(FilledLoadSlots(schedule)) +
               ", \"cargo\": " + StopCargo(schedule) + ", \"profit\": " +
               (schedule ? std::to_string(schedule->GetTotalIncome()) : std::string("null")) + "}";
        first = false;
    }
    return out + "],\n";
}

// The buildings the map shows marked (a station's catchment), and the
// special track pieces: type, rotation, origin tile, owner, and whether
// they wait for Okay or the workers.
std::string DumpBuildings(World& world) {
    std::string out = "  \"marked_buildings\": [";
    std::vector<MapObject*> buildings;
    GetMapObjects(world, buildings, kSelectCategory, kCategoryBuilding, 0, 0);
    bool first = true;
    for (const MapObject* b : buildings)
        if (b->GetHighlight() != 0) {
            out += std::string(first ? "" : ", ") + std::to_string(b->GetId());
            first = false;
        }
    out += "],\n";
    out += "  \"special_tracks\": [";
    first = true;
    for (const MapObject* b : buildings)
        if (const auto* piece = dynamic_cast<const SpecialTrack*>(b)) {
            out += std::string(first ? "" : ", ") + "{\"type\": " + std::to_string(piece->GetType()) +
                   ", \"rotation\": " + std::to_string(piece->GetRotation()) + ", \"at\": [" +
                   std::to_string(piece->GetX()) + ", " + std::to_string(piece->GetY()) +
                   "], \"owner\": " + std::to_string(piece->GetOwner()) + ", \"pending\": " +
                   (piece->GetPositionFlag() || piece->GetCount() != 0 ? "true" : "false") + "}";
            first = false;
        }
    return out + "],\n";
}

// What a shown game adds to the dump.
std::string DumpShownGame(Game& game) {
    std::string out = DumpDateAndSpeed(game) + DumpNetwork(game);
    World& world = game.GetWorld();
    WorldScope scope(world);
    out += "  \"view\": " + DumpViewSwitches(world) + ",\n";
    const Player* local = GetCurrentPlayer(world);
    const uint32_t localSlot = local ? GetPlayerIndex(world, local) : 0;
    out += "  \"local_player\": " + (local ? std::to_string(localSlot) : std::string("null")) + ",\n";
    out += "  \"money\": " + (local ? std::to_string(local->GetMoney()) : std::string("null")) + ",\n";
    out += DumpCompanies(world) + DumpVehicleList(world) + DumpBuildings(world);
    ShellHooks& hooks = ProgramShellHooks();
    out += "  \"news\": " + std::to_string(hooks.newsCount ? hooks.newsCount(game) : 0) + ",\n";
    // How often the signal blocks were recomputed after a change.
    out += "  \"signal_refreshes\": " + std::to_string(SignalRefreshCount(world)) + ",\n";
    // The map cell at the centre of the main view.
    const EngineRect view = Viewport::GetRect();
    const MapCell centre =
        Viewport::ScreenToCell({(view.left + view.right) / 2, (view.top + view.bottom) / 2});
    out += "  \"view_centre\": [" + std::to_string(centre.x) + ", " + std::to_string(centre.y) + "],\n";
    out += "  \"view_zoom\": " + std::to_string(Viewport::GetZoomLevel()) + ",\n";
    return out;
}

} // namespace

std::string DumpGameState(Game* game, const std::string& saveFolder) {
    std::string out = "{\n";
    out += "  \"app_stack\": " + StackNames(ScreenStack::Application()) + ",\n";
    out += "  \"ingame_stack\": " + StackNames(ScreenStack::InGame()) + ",\n";
    out += DumpDialogs();
    if (game != nullptr) {
        out += DumpShownGame(*game);
    } else {
        out += "  \"date\": null,\n  \"speed\": 0,\n  \"paused\": true,\n  \"network\": null,\n  "
               "\"local_player\": null,\n"
               "  \"money\": null,\n  \"companies\": [],\n  \"vehicle_list\": [],\n  \"news\": 0,\n  "
               "\"view_centre\": null,\n  \"view_zoom\": null,\n";
    }
    out += "  \"save_folder\": " + JsonString(saveFolder) + ",\n";
    ShellHooks& hooks = ProgramShellHooks();
    std::optional<std::string> box = hooks.messageBoxText ? hooks.messageBoxText() : std::nullopt;
    const std::optional<std::string> tip =
        hooks.mapToolTipText ? hooks.mapToolTipText() : std::optional<std::string>();
    out += "  \"tooltip\": " + (tip ? JsonString(*tip) : std::string("null")) + ",\n";
    out += "  \"status_text\": " + JsonString(hooks.statusText ? hooks.statusText() : std::string()) + ",\n";
    out += "  \"message_box\": " + (box ? JsonString(*box) : std::string("null")) + "\n";
    return out + "}\n";
}

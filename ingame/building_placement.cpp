/*
 * Previews and places storage halls and headquarters for the local company. Both paths first test
 * the footprint through Fits and then ask the build command itself, by Query, what it would
 * answer, so the preview's colour and price follow the command that placing posts. The preview
 * sets the drawing, the cost preview and the status line; placing repeats the checks, clears the
 * cost preview and posts. A company slot of -1 stands for no local player and is refused along the
 * way.
 */
#include "ingame/building_placement.h"

#include "data/number_format.h"
#include "data/text_tables.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_windows.h"
#include "view/map_view_requests.h"
#include "view/object_drawing.h"
#include "view/object_drawing_parts.h"
#include "world/data_text.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/player.h"
#include "world/static_object_services.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

namespace {

// The plain storage hall (StoragePlace row 0) is the one the tool builds.
constexpr int32_t kStorageType = 0;
constexpr int32_t kHallSet = 19, kHeadquarterSet = 9;
constexpr int32_t kBlendPlain = 1;
// The status line's "Construction: %s".
constexpr int32_t kBuildingPriceText = 3450;

int32_t LocalPlayer() {
    const Player* player = GetCurrentPlayer(InGameWorld());
    return player ? int32_t(GetPlayerIndex(InGameWorld(), player)) : -1;
}

// The footprint is the one the build command places.
bool Fits(int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t player) {
    // Signs are tested before the casts to unsigned, where -1 would turn into 4294967295.
    if (x < 0 || y < 0 || player < 0 || !GetPlayer(InGameWorld(), uint32_t(player)))
        return false;
    const MapBuildingCells& map = InGameWorld().Map();
    return map.Grid().InMap(uint32_t(x), uint32_t(y)) &&
           map.IsAreaBuildable(uint32_t(x), uint32_t(y), width, height, 0);
}

// Gives false when there is no game or no company; otherwise the result is what Post answers.
bool PostFor(GameCommand&& command, int32_t player) {
    Game* game = InGameGame();
    if (!game || player < 0)
        return false;
    command.SetPlayerId(uint8_t(player));
    return game->Post(command);
}

// The build command's answer for the company: accepted with what it would
// book, or refused (with the price where the money is short).
CommandOutcome AskBuild(GameCommand&& command, int32_t player) {
    const Game* game = InGameGame();
    if (!game || player < 0)
        return CommandOutcome::Refused("no company to build for");
    command.SetPlayerId(uint8_t(player));
    return command.Query(*game);
}

// The building's picture at the cell for this frame, in the misfit colour
// also where the company cannot pay for it, and the price that its build
// command answers in the status line.
int32_t Preview(int32_t x, int32_t y, bool fits, SpriteRef look, const CommandOutcome& answer) {
    // Three cases: a fitting cell with an accepted cost of 500 shows 500 and returns 1; a fitting
    // one refused with a price of 500 still shows 500, in the misfit colour, and returns 0; a cell
    // that does not fit shows no price and clears the status line.
    const bool placeable = fits && answer.accepted;
    const bool priced = placeable || (fits && answer.price > 0);
    const int64_t price = answer.accepted ? answer.cost : answer.price;
    ShowBuildingPreview(look, x, y, placeable);
    SetConstructionCostPreview(priced ? float(price) : 0.0f);
    if (priced)
        SetStatusLine(FillFormat(TextTables::GetIT1(kBuildingPriceText), FormatAmount(price)));
    else
        ClearStatusLine();
    return placeable ? 1 : 0;
}

CommandOutcome AskStorageHall(int32_t x, int32_t y, int32_t player) {
    return AskBuild(BuildStorageHallCommand(uint32_t(x), uint32_t(y), kStorageType), player);
}

CommandOutcome AskHeadquarter(int32_t x, int32_t y, int32_t player) {
    return AskBuild(BuildHeadquarterCommand(uint32_t(x), uint32_t(y)), player);
}

SpriteRef HeadquarterLook() {
    SpriteRef look;
    look.set = kHeadquarterSet;
    look.colourFolder = GetHeadquarterGfxIndex(InGameWorld());
    return look;
}

} // namespace

void ShowBuildingPreview(const SpriteRef& look, int32_t x, int32_t y, bool placeable) {
    if (x >= 0 && y >= 0)
        SetToolPreviewDrawing(InGameWorld(), [x, y, placeable, look] {
            // Works on copies of the look, cell and fit, so it does not depend on the caller's
            // variables when it runs; the cursor colour is fetched at that point.
            QueueAt(FetchSpriteRef(look), x, y, 0, GetCursorColor(placeable ? 0 : 1), kBlendPlain,
                    ObjectDepthKey(0, 1));
        });
}

bool CanPlaceStorageHall(int32_t x, int32_t y, int32_t player) {
    uint32_t width = 1, height = 1;
    BuildStorageHallCommand::Footprint(InGameWorld(), uint32_t(kStorageType), width, height);
    return Fits(x, y, width, height, player);
}

bool CanPlaceHeadquarter(int32_t x, int32_t y, int32_t player) {
    uint32_t width = 1, height = 1;
    BuildHeadquarterCommand::Footprint(InGameWorld(), width, height);
    // Fits comes first and turns down a negative slot, so the cast of the slot in the headquarters
    // lookup is not reached with -1.
    return Fits(x, y, width, height, player) && !GetPlayerHeadquarter(InGameWorld(), uint32_t(player));
}

// Checks the cell and the command's answer afresh instead of relying on the last preview, which
// may have been for another cell or an earlier state of the world.
int32_t PlaceStorageHallAt(int32_t x, int32_t y) {
    const int32_t player = LocalPlayer();
    if (!CanPlaceStorageHall(x, y, player) || !AskStorageHall(x, y, player).accepted)
        return 0;
    SetConstructionCostPreview(0);
    return PostFor(BuildStorageHallCommand(uint32_t(x), uint32_t(y), kStorageType), player) ? 1 : 0;
}

int32_t PlaceHeadquarterAt(int32_t x, int32_t y) {
    const int32_t player = LocalPlayer();
    if (!CanPlaceHeadquarter(x, y, player) || !AskHeadquarter(x, y, player).accepted)
        return 0;
    SetConstructionCostPreview(0);
    return PostFor(BuildHeadquarterCommand(uint32_t(x), uint32_t(y)), player) ? 1 : 0;
}

// The command is asked only for a fitting cell. Otherwise a plain refusal stands in, and Preview
// shows no cost because the cell does not fit.
int32_t PreviewStorageHallAt(int32_t x, int32_t y) {
    const int32_t player = LocalPlayer();
    const bool fits = CanPlaceStorageHall(x, y, player);
    return Preview(x, y, fits, {kHallSet, kStorageType, 0},
                   fits ? AskStorageHall(x, y, player) : CommandOutcome::Refused("no room"));
}

int32_t PreviewHeadquarterAt(int32_t x, int32_t y) {
    const int32_t player = LocalPlayer();
    const bool fits = CanPlaceHeadquarter(x, y, player);
    return Preview(x, y, fits, HeadquarterLook(),
                   fits ? AskHeadquarter(x, y, player) : CommandOutcome::Refused("no room"));
}

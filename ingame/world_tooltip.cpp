/*
 * Runs the map's single hover tooltip, whose state lives in the in-game screens' state. A step
 * finds the object under the cursor, a moving one before a building, picks a text for it and hands
 * both to Show, which builds or refreshes the box and queues it. A step that finds nothing to tell
 * ends in Drop, which destroys the box. The queued mark is cleared at the start of a step and set
 * again by Show, so ShownWorldToolTip can tell whether the box belongs to the last step.
 */
#include "ingame/world_tooltip.h"
#include "ingame/in_game_windows.h"

#include "economy/city.h"
#include "economy/factory.h"
#include "engine/viewport.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/tooltip.h"
#include "vehicles/moving_object.h"
#include "view/map_view_requests.h"
#include "world/catchment_parties.h"
#include "world/headquarter.h"
#include "world/living_building.h"
#include "world/map_object.h"
#include "world/object_manager.h"

#include <memory>

namespace {

constexpr const char* kWorldTipImage = "ui_tooltip.tga";
// The station upgrade dialog tells over stations and the headquarters what
// its action would do there, in a tooltip of its own.
constexpr const char* kUpdateStationScreen = "UIF_UpdateStation";

WorldToolTipState& TipState() {
    return CurrentInGameScreensState().worldToolTip;
}

// The tooltip leaves the manager's queue before it is destroyed, because the manager was handed a
// bare pointer to it. Without a tooltip this only resets the marks, so repeated calls do no harm.
void Drop() {
    WorldToolTipState& s = TipState();
    if (s.tip)
        DialogManager::Program().UnqueueToolTip(s.tip.get());
    s.tip.reset();
    s.object = 0;
    s.queued = false;
}

// Shows (or keeps) the tooltip of the object under the pointer with the
// object's current text.
void Show(const MapObject& object, const std::string& text, uint32_t delayMs) {
    WorldToolTipState& s = TipState();
    // Another object gets a new box with its own delay, 5 ms for a vehicle or 500 ms for a
    // building. The same object keeps its box, and the delay is not set again, while the text and
    // position are renewed on each step.
    if (s.object != object.GetId())
        Drop();
    DialogManager& manager = DialogManager::Program();
    if (!s.tip) {
        s.tip = std::make_unique<ToolTip>(manager);
        s.tip->SetFont(0);
        s.tip->SetDelay(delayMs);
        s.object = object.GetId();
    }
    const std::string image = kWorldTipImage;
    s.tip->SetText(nullptr, text, &image, 0xFFFFFFFFu);
    s.tip->UpdateHover(true, manager.Mouse().GetMousePos());
    manager.QueueToolTip(s.tip.get());
    s.queued = true;
}

// Goes from the house to its town and on to the town's centre factory, whose info text is used. A
// town id of 0 or a failed lookup on the way gives no text.
std::optional<std::string> TownText(const LivingBuilding& house) {
    const City* town = house.GetTown() ? GetCity(InGameWorld(), house.GetTown()) : nullptr;
    const Factory* centre = town ? GetFactory(InGameWorld(), town->GetCentreFactoryId()) : nullptr;
    if (!centre)
        return std::nullopt;
    std::string text;
    centre->GetInfoText(text);
    return text;
}

} // namespace

std::optional<std::string> BuildingToolTipText(const MapObject& building) {
    std::string text;
    switch (building.GetSubtype()) {
    case kFactorySubtype:
    case kStorageHallSubtype:
    case kStationSubtype:
    case Headquarter::kSubtype:
        building.GetInfoText(text);
        return text;
    case kHouseSubtype:
        if (const auto* house = dynamic_cast<const LivingBuilding*>(&building))
            return TownText(*house);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> DebugToolTipText(const MapObject& object) {
    std::string text;
    if (const auto* moving = dynamic_cast<const MovingObject*>(&object))
        moving->DebugDump(text);
    else
        object.GetDebugText(text);
    // An empty text becomes none, so that the caller falls back to the ordinary info text.
    if (text.empty())
        return std::nullopt;
    return text;
}

void UpdateWorldToolTip() {
    DialogManager& manager = DialogManager::Program();
    TipState().queued = false;
    if (!manager.IsMouseOverDialog()) {
        const MapCell cell = Viewport::GetCursorCell();
        // The map view's developer display tells each object's raw state.
        const bool debug = *GetDirtyOverlayMode(InGameWorld()) != 0;
        if (const MapObject* moving = PickMovingObject(cell.x, cell.y)) {
            std::string text;
            if (const std::optional<std::string> raw = debug ? DebugToolTipText(*moving) : std::nullopt)
                text = *raw;
            else
                moving->GetInfoText(text);
            Show(*moving, text, kVehicleToolTipDelayMs);
            return;
        }
        if (const MapObject* building = PickBuilding(cell.x, cell.y)) {
            const Screen* top = ScreenStack::InGame().Top();
            const int32_t kind = building->GetSubtype();
            // The upgrade dialog has its own tooltip for these kinds, so this one gives way. The
            // early return also skips the clearing of highlights at the end of the step.
            if (top && top->name == kUpdateStationScreen &&
                (kind == kStationSubtype || kind == Headquarter::kSubtype)) {
                Drop();
                return;
            }
            if (const std::optional<std::string> text =
                    debug ? DebugToolTipText(*building) : std::optional<std::string>()) {
                Show(*building, *text, kBuildingToolTipDelayMs);
                return;
            }
            if (const std::optional<std::string> text = BuildingToolTipText(*building)) {
                Show(*building, *text, kBuildingToolTipDelayMs);
                return;
            }
        }
    }
    // Nothing to tell about: no mark stays on the map either (a station
    // tool that is still open marks its catchment again after this step).
    Drop();
    ClearAllBuildingHighlights(InGameWorld());
}

void ResetWorldToolTip() {
    Drop();
}

std::optional<std::string> ShownWorldToolTip() {
    // The screens left (the program is ending), no tooltip is shown.
    if (InGameScreensLeft())
        return std::nullopt;
    const WorldToolTipState& s = TipState();
    // A box still waiting out its delay, or not queued by the last step, counts as not shown.
    if (!s.tip || !s.queued || s.tip->GetState() != ToolTip::kShown || s.tip->GetText().empty())
        return std::nullopt;
    return s.tip->GetText();
}

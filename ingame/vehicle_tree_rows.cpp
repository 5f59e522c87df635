/*
 * Builds the row items of the vehicle trees and finds the picture files they show. A vehicle row
 * starts as a plain row and then gets either the group marks or its own icon. Both picture
 * functions check that the frame exists before they ask for its file pattern.
 */
#include "ingame/vehicle_tree_rows.h"
#include "ingame/in_game_windows.h"

#include "engine/graphic_sets.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/vehicle_types.h"
#include "world/player.h"

namespace {

constexpr const char* kVehicleTreeRowImage = "treelistbox_bg.tga";
constexpr const char* kVehicleTreeOpened = "00_opened.tga";
constexpr const char* kVehicleTreeClosed = "00_closed.tga";
// Graphic kinds and frames of the type and product pictures.
constexpr int32_t kTreeTypeIconKind = 23, kTreeTypeIconFrame = 93, kTreeProductIconKind = 6,
                  kTreeProductIconFrame = 90;

} // namespace

// Sets only the link up to the parent: the caller owns the new row and has to put it into the tree
// itself.
std::unique_ptr<TreeListItem> NewTreeRow(int32_t id, TreeListItem* parent, const std::string& background) {
    auto item = std::make_unique<TreeListItem>();
    item->id = id;
    item->parent = parent;
    item->iconRect = {0, 0, 24, 24};
    item->backgroundCollapsed = item->backgroundExpanded = background;
    return item;
}

// A group ignores the icon passed in; any other row shows it in both states.
std::unique_ptr<TreeListItem> NewVehicleTreeRow(int32_t id, TreeListItem* parent, bool group,
                                                const std::string& icon) {
    std::unique_ptr<TreeListItem> item = NewTreeRow(id, parent, kVehicleTreeRowImage);
    item->hasChildren = group;
    if (group) {
        item->iconExpanded = kVehicleTreeOpened;
        item->iconCollapsed = kVehicleTreeClosed;
    } else {
        item->iconExpanded = item->iconCollapsed = icon;
    }
    return item;
}

std::string VehicleTypeIcon(int32_t type, int32_t owner) {
    if (!GraphicSets::HasFrameFile(kTreeTypeIconKind, type, kTreeTypeIconFrame))
        return {};
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    const Player* player = owner >= 0 ? GetPlayer(InGameWorld(), uint32_t(owner)) : nullptr;
    GraphicSets::SelectColour(VehicleColourOf(player));
    return GraphicSets::GetFilePattern(kTreeTypeIconKind, type, kTreeTypeIconFrame, 0);
}

// A negative product is turned away before the graphic sets are asked.
std::string ProductPicture(int32_t product) {
    if (product < 0 || !GraphicSets::HasFrameFile(kTreeProductIconKind, product, kTreeProductIconFrame))
        return {};
    return GraphicSets::GetFilePattern(kTreeProductIconKind, product, kTreeProductIconFrame, 0);
}

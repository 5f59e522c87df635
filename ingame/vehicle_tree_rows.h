// The rows of the trees that list a company's bought vehicles by type, the
// vehicle purchase's pool and the schedule editor's: a group row per type
// with its vehicles below, fillers to a least height, and the pictures of
// types and products they show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct TreeListItem;

// A group row's id is its type's plus this; a filler row's id is -1.
inline constexpr int32_t kVehicleTreeGroupBase = 100000, kVehicleTreeFiller = -1;

// A row of an in-game tree: its id and parent, a 24-pixel icon place and the
// background image in both states.
std::unique_ptr<TreeListItem> NewTreeRow(int32_t id, TreeListItem* parent, const std::string& background);
// A vehicle row: a group shows the open and closed marks, any other the icon.
std::unique_ptr<TreeListItem> NewVehicleTreeRow(int32_t id, TreeListItem* parent, bool group,
                                                const std::string& icon = {});
// The type's icon in its owner's colour (no owner: -1); empty where the data
// has none.
std::string VehicleTypeIcon(int32_t type, int32_t owner);
// A product's picture; empty where the data has none.
std::string ProductPicture(int32_t product);

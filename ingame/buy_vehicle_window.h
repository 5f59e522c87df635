// The vehicle purchase window ("UIF_BuyVehicle"): the types of one transport
// mode on offer, grouped by type with a child per loading configuration,
// their properties against the other types as bars, the products each
// carries, and the pool of bought vehicles not yet in service, from which
// they may be sold again.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/vehicle_purchase.h"

#include <cstdint>
#include <vector>

class UifControl;
class TreeListBox;

// The mode and VehicleType filter (-1 any) the next window opens with.
void SetBuyVehicleMode(int32_t mode);
void SetBuyVehicleTypeFilter(int32_t vehicleType);

class UIF_BuyVehicle : public InGameWindow {
public:
    UIF_BuyVehicle();
    ~UIF_BuyVehicle() override;
    bool Step() override;

    static void Init(UifControl* control);
    static void SelectVehicle(UifControl* control);
    static void AddVehicleToPool(UifControl* control);
    static void SelectVehicleFromPool(UifControl* control);
    static void SellVehicleFromPool(UifControl* control);
    static void Close(UifControl* control);

    // Fills the detail area: the selected offered entry for pool vehicle id
    // 0 or -1, else the pool vehicle of that id.
    static void ShowDetails(bool isGroup, int32_t poolVehicleId);
    // Rebuilds the pool tree from the world; after a sale it selects the
    // sold vehicle's neighbour.
    static void FillVehicleTree();
    // Buy is enabled for a chosen type the company can afford.
    static void UpdateBuyButton();

    // Read by tests and the dump.
    static const std::vector<OfferedEntry>& Offered();
    // The pool's vehicles by object id, in tree order.
    static const std::vector<uint32_t>& PoolVehicles();
    static int32_t SelectedOffered();
    static int32_t SelectedPoolVehicle();
};

// After a sale: selects in the rebuilt pool tree the neighbour of the sold
// vehicle (the one that followed it in its group, else the one before, else
// a row near where it stood) and returns that child's id, -1 for none.
int32_t ReselectAfterSale(TreeListBox& tree, int32_t soldGroupId, int32_t soldEntryId, int32_t& poolRow,
                          bool poolEmpty);

// Registers the window and its layout's handlers; the window opens with the
// mode and filter the pre-menu chose.
void InstallBuyVehicleWindow();

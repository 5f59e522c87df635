// The vehicle purchase window ("UIF_BuyVehicle"): the types of one transport
// mode on offer, grouped by type with a child per loading configuration,
// their properties against the other types as bars, the products each
// carries, and the pool of bought vehicles not yet in service, from which
// they may be sold again.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/vehicle_purchase.h"

#include <cstdint>
#include <memory>
#include <vector>

class UifControl;
class TreeListBox;
struct TreeListItem;

struct BuyVehicleState;

class UIF_BuyVehicle : public InGameWindow {
public:
    // The window over the types of the transport mode, of the VehicleType
    // (-1 any).
    UIF_BuyVehicle(int32_t mode, int32_t vehicleType);
    ~UIF_BuyVehicle() override;
    bool Step() override;

    // The layout's handlers ("Init", "SelectVehicle", "AddVehicleToPool",
    // "SelectVehicleFromPool", "SellVehicleFromPool", "Close"), bound to
    // the open window.
    // Fills the type list and the pool.
    void ShowOffer(UifControl* control);
    void ShowSelectedType(UifControl* control);
    void BuySelectedType(UifControl* control);
    void ShowSelectedPoolVehicle(UifControl* control);
    void SellSelectedPoolVehicle(UifControl* control);
    // Closes this window and lets go of the panel's button.
    void CloseAndReleasePanelButton(UifControl* control);

    // Fills the detail area: the selected offered entry for pool vehicle id
    // 0 or -1, else the pool vehicle of that id.
    void ShowDetails(bool isGroup, int32_t poolVehicleId);
    // Rebuilds the pool tree from the world; after a sale it selects the
    // sold vehicle's neighbour.
    void FillVehicleTree();
    // Buy is enabled for a chosen type whose purchase the command accepts.
    void UpdateBuyButton();

    // Read by tests and the dump.
    const std::vector<OfferedEntry>& Offered() const;
    // The pool's vehicles by object id, in tree order.
    const std::vector<uint32_t>& PoolVehicles() const;
    int32_t SelectedOffered() const;
    int32_t SelectedPoolVehicle() const;

private:
    void ClearProductRows();
    // Nothing is shown: no name, description, bars or products.
    void ClearDetails();
    void AddProductRow(int32_t product);
    void FillTypeList();
    // The pool vehicles of the local company in the window's mode and filter.
    std::vector<uint32_t> CollectPool() const;
    // The selected row's leaf in the list `shown`, the other list's selection
    // cleared (one selection between the two); null when none is selected.
    // group tells whether the row is a group's.
    TreeListItem* TakeSelection(int32_t shown, int32_t other, bool& group);

    std::unique_ptr<BuyVehicleState> buy_;
};

// After a sale: selects in the rebuilt pool tree the neighbour of the sold
// vehicle (the one that followed it in its group, else the one before, else
// a row near where it stood) and returns that child's id, -1 for none.
int32_t ReselectAfterSale(TreeListBox& tree, int32_t soldGroupId, int32_t soldEntryId, int32_t& poolRow,
                          bool poolEmpty);

// Registers the window and its layout's handlers; the window opens with the
// mode and filter the pre-menu chose.
void InstallBuyVehicleWindow();

/*
 * Runs the window in which the local company buys vehicles and sells idle ones. One tree holds the
 * types on offer and another the pool of idle vehicles; both use positions in vectors of
 * BuyVehicleState as row ids, so a vector and its tree have to be rebuilt together. Picking a row
 * in either tree clears the other's selection and fills the shared details through ShowDetails.
 * Buying and selling just post commands. Step compares the pool with the last one built each frame
 * and refills the tree once the world has changed, then updates the Buy button and the product
 * strip.
 */
#include "ingame/buy_vehicle_window.h"
#include "ingame/in_game_windows.h"

#include "ingame/vehicle_tree_rows.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "economy/factory_types.h"
#include "engine/graphic_sets.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/panel.h"
#include "ingame/pre_menus.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kBuyVehicleWindowLayout = "UIF_BuyVehicle.uif";
// The strip has 13 rows: its icons are widgets 18 to 30 and its texts 31 to 43, so row r uses 18 +
// r and 31 + r.
constexpr int32_t kTypeName = 2, kDescription = 13, kProducts = 14, kFirstStripIcon = 18,
                  kFirstStripText = 31;
constexpr int32_t kStripRows = 13, kBuy = 45, kTypes = 47, kPool = 51;
// Header rows in the pool tree have ids from kGroupIdBase up, which keeps them apart from vehicle
// rows, whose ids are positions in the pool.
constexpr int32_t kGroupIdBase = kVehicleTreeGroupBase, kFiller = kVehicleTreeFiller, kPoolRowsAtLeast = 8;

} // namespace

// What the window's methods share. At most one of selectedOffered and selectedPoolVehicle names
// something to show: choosing on one side resets the other.
struct BuyVehicleState {
    int32_t mode = 0;
    // A vehicle type to narrow both trees to; -1 lets each type of the connection type through.
    int32_t filter = -1;
    // price, tractive power, speed, curve speed, acceleration, reliability,
    // water demand, repair cost, travelling cost
    std::array<VehicleValueRange, 9> ranges;
    // Sorted entries; the rows of the type tree carry positions in this vector as ids.
    std::vector<OfferedEntry> offered;
    int32_t selectedOffered = -1;
    // An object id; 0 and -1 both mean none.
    int32_t selectedPoolVehicle = 0;
    // Product numbers in the order of the rows of the product list, changed together with that
    // list.
    std::vector<int32_t> productRows;
    int32_t firstProductRow = 0;
    // Vehicles by object id, resolved when used: a sold or scrapped
    // vehicle then reads as gone instead of through a stale pointer.
    std::vector<uint32_t> pool;
    // What was sold last, kept until the pool tree is next rebuilt so that a neighbour can be
    // selected. A soldGroupId of 0 means that no sale is waiting.
    int32_t soldGroupId = 0, soldEntryId = 0, poolRow = 0;
    // The pool's vehicles as last built, to see the world change.
    std::vector<uint32_t> poolSeen;
};

namespace {

Dialog* TheBuyWindow() {
    return DialogManager::Program().FindDialog(kBuyVehicleWindowLayout);
}

template <class T>
T* Control(int32_t n) {
    // Looked up afresh on each call, so that no widget pointer outlives the window. Callers have
    // to expect null.
    Dialog* dialog = TheBuyWindow();
    return dialog ? dialog->GetControlAs<T>(n) : nullptr;
}

uint32_t LocalIndex() {
    return GetPlayerIndex(InGameWorld(), GetCurrentPlayer(InGameWorld()));
}

// A pool vehicle by id; null for none (0 or -1) or when it is gone.
Vehicle* PoolVehicle(int32_t id) {
    if (id == 0 || id == -1)
        return nullptr;
    return GetVehicle(InGameWorld(), uint32_t(id));
}

// What buying one vehicle of the offered entry would give, as the purchase
// command the Buy button posts answers it.
CommandOutcome AskPurchase(const OfferedEntry& entry) {
    const Game* game = InGameGame();
    if (!game)
        return CommandOutcome::Refused("no game to buy in");
    // These arguments match the command that BuySelectedType posts. If they differed, the shown
    // price and the Buy button would answer for another purchase than the one made.
    BuyVehicleCommand command(uint32_t(entry.type), uint32_t(entry.variant), 1, 0);
    command.SetPlayerId(uint8_t(LocalIndex()));
    return command.Query(*game);
}

// The price the window shows for an offered entry: what the purchase would
// take from the company's money (nothing while it is unlimited), or what
// the company lacks the money for.
int64_t ShownPrice(const CommandOutcome& answer) {
    // An accepted purchase with cost 0 shows 0; one refused with a price of 900 shows 900.
    return answer.accepted ? answer.cost : answer.price;
}

void SetText(int32_t n, const std::string& text) {
    if (auto* control = Control<Text>(n))
        control->SetText(text);
}

void SetBar(int32_t n, float value) {
    if (auto* bar = Control<StatusBar>(n)) {
        bar->Show();
        // Converting a float outside the range of int32_t is undefined, so 2e10 is first cut to
        // 1e9, which fits. Infinities and NaN become 0, since clamp would let a NaN through.
        bar->SetPercent(int32_t(std::isfinite(value) ? std::clamp(value, -1.0e9f, 1.0e9f) : 0.0f));
    }
}

} // namespace

void UIF_BuyVehicle::ClearProductRows() {
    buy_->productRows.clear();
    if (auto* list = Control<ListBox>(kProducts))
        list->Clear();
}

void UIF_BuyVehicle::ClearDetails() {
    SetText(kTypeName, std::string());
    SetText(kDescription, std::string());
    // Widgets 4 to 12 are the nine value bars, one for each entry of ranges.
    for (int32_t n = 4; n <= 12; ++n)
        if (auto* bar = Control<StatusBar>(n))
            bar->Hide();
    ClearProductRows();
}

void UIF_BuyVehicle::AddProductRow(int32_t product) {
    buy_->productRows.push_back(product);
    // The list row stays blank. It gives the list its length and scroll position, from which Step
    // works out the products to paint in the strip.
    if (auto* list = Control<ListBox>(kProducts))
        list->AddRow(ListRowTexts{});
}

// Collects, sorts and then groups the offer, in that order: the node ids from GroupOfferedTypes
// are used as positions in the sorted vector, so sorting later would make rows point at the wrong
// entries. The vector is filled even when the tree widget is missing.
void UIF_BuyVehicle::FillTypeList() {
    BuyVehicleState& buy = *buy_;
    buy.offered.clear();
    TreeListBox* tree = Control<TreeListBox>(kTypes);
    if (tree) {
        tree->Clear();
        tree->SetDrawMode(0);
    }
    std::vector<OfferedVehicleType> available;
    ListAvailableVehicleTypes(InGameWorld(), buy.mode, buy.filter, available);
    for (const OfferedVehicleType& entry : available)
        buy.offered.push_back({entry.type, entry.variant});
    SortOfferedTypes(buy.offered);
    if (tree) {
        for (const OfferedTreeNode& node : GroupOfferedTypes(buy.offered)) {
            const OfferedEntry& e = buy.offered[size_t(node.id)];
            const std::string typeName = GetVehicleTypeName(e.type);
            const std::string icon = VehicleTypeIcon(e.type, int32_t(LocalIndex()));
            // A node with children becomes a group row, and each child below it is one variant of
            // the same type.
            auto item = NewVehicleTreeRow(node.id, nullptr, !node.children.empty(), icon);
            // The name shows in the row; the price with it.
            const std::string price = FormatAmount(ShownPrice(AskPurchase(e)));
            item->text = typeName + "  " + price;
            item->toolTip = typeName + "\n" + FormatDatabaseText(GetBuyVehicleText(62), {price});
            TreeListItem* added = tree->AddItem(std::move(item));
            for (int32_t child : node.children) {
                auto sub = NewVehicleTreeRow(child, added, false, icon);
                // Variants count from 0 but are shown from 1, so variant 0 reads "1".
                sub->text = FormatNumber(buy.offered[size_t(child)].variant + 1);
                sub->toolTip = typeName;
                tree->AddItem(std::move(sub));
            }
        }
    }
    // Drops the selection of the pool tree as well, and changes no details unless the type tree
    // has a selected row.
    ShowSelectedType(nullptr);
}

namespace {

// The first child of a group item, or the item itself.
TreeListItem* Leaf(TreeListItem* item) {
    // Null passes through, and a row marked as a group but without children is returned itself, so
    // front() is not called on an empty list.
    return item && item->hasChildren && !item->children.empty() ? item->children.front().get() : item;
}

} // namespace

// Gives the ids of the local company's idle vehicles that match the window's connection type and
// filter, in display order. Step compares this result with poolSeen element by element, so a
// changed order counts as a change just as an added or missing vehicle does.
std::vector<uint32_t> UIF_BuyVehicle::CollectPool() const {
    const BuyVehicleState& buy = *buy_;
    std::vector<MapObject*> objects;
    GetMapObjects(InGameWorld(), objects, kSelectCategory | kSelectSubtype | kSelectOwner, kCategoryMoving,
                  kVehicleSubtype, int32_t(LocalIndex()));
    // The sort key of each vehicle is taken once here, and the sort then works on the pairs
    // without going back to the objects.
    std::vector<std::pair<PoolKey, uint32_t>> keyed;
    for (MapObject* object : objects) {
        auto* vehicle = dynamic_cast<Vehicle*>(object);
        const VehicleRow* row = vehicle ? vehicle->Row() : nullptr;
        if (!row || vehicle->GetState() != kStateIdle || row->ConnectionType != buy.mode ||
            (buy.filter != -1 && row->VehicleType != buy.filter))
            continue;
        keyed.push_back({PoolKeyOf(*vehicle), vehicle->GetId()});
    }
    // Stable, so vehicles with equal keys keep the order in which they were collected.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return ComparePoolVehicles(a.first, b.first); });
    std::vector<uint32_t> ids;
    for (const auto& [key, id] : keyed)
        ids.push_back(id);
    return ids;
}

UIF_BuyVehicle::UIF_BuyVehicle(int32_t mode, int32_t vehicleType)
    : InGameWindow("UIF_BuyVehicle"), buy_(std::make_unique<BuyVehicleState>()) {
    buy_->mode = mode;
    buy_->filter = vehicleType;
}

// Defined here, where BuyVehicleState is complete, because the unique_ptr that owns it needs the
// full type to delete it.
UIF_BuyVehicle::~UIF_BuyVehicle() = default;

const std::vector<OfferedEntry>& UIF_BuyVehicle::Offered() const {
    return buy_->offered;
}
const std::vector<uint32_t>& UIF_BuyVehicle::PoolVehicles() const {
    return buy_->pool;
}
int32_t UIF_BuyVehicle::SelectedOffered() const {
    return buy_->selectedOffered;
}
int32_t UIF_BuyVehicle::SelectedPoolVehicle() const {
    return buy_->selectedPoolVehicle;
}

// Sets the window up from nothing. The value ranges come first because ShowDetails scales against
// them, and the selections are reset before the trees are filled because both fill methods can act
// on them.
void UIF_BuyVehicle::ShowOffer(UifControl*) {
    if (!TheBuyWindow())
        return;
    BuyVehicleState& buy = *buy_;
    World& world = InGameWorld();
    // The order of the nine ranges is fixed: DescribeVehicleType gets the array whole, and its
    // bars go to widgets 4 onwards by position.
    buy.ranges[0] = GetPriceRange(buy.mode, buy.filter, world);
    buy.ranges[1] = GetTractivePowerRange(buy.mode, buy.filter, world);
    buy.ranges[2] = GetSpeedRange(buy.mode, buy.filter, world);
    buy.ranges[3] = GetCurveSpeedRange(buy.mode, buy.filter, world);
    buy.ranges[4] = GetAccelerationRange(buy.mode, buy.filter, world);
    buy.ranges[5] = GetReliabilityRange(buy.mode, buy.filter, world);
    buy.ranges[6] = GetWaterDemandRange(buy.mode, buy.filter, world);
    buy.ranges[7] = GetRepairCostRange(buy.mode, buy.filter, world);
    buy.ranges[8] = GetRunningCostRange(buy.mode, buy.filter, world);
    PlaceInGameWindow(kBuyVehicleWindowLayout);
    ClearProductRows();
    buy.firstProductRow = 0;
    buy.selectedOffered = -1;
    buy.selectedPoolVehicle = 0;
    SetText(1, GetBuyVehicleText(70));
    SetText(3, GetBuyVehicleText(71));
    SetText(44, GetBuyVehicleText(72));
    for (int32_t p = 1; p <= 20; ++p)
        AddProductRow(p);
    FillTypeList();
    FillVehicleTree();
}

// Clears the selection in the other tree, so that the two never compete, and returns the selected
// row of the shown one. For a group row it returns the first child and sets group to true. When
// nothing is selected it returns null and leaves group as it was, so callers set it beforehand.
TreeListItem* UIF_BuyVehicle::TakeSelection(int32_t shown, int32_t other, bool& group) {
    if (auto* otherList = Control<TreeListBox>(other))
        otherList->ClearSelection();
    TreeListBox* tree = Control<TreeListBox>(shown);
    TreeListItem* item = tree ? tree->GetSelectedItem() : nullptr;
    if (!item)
        return nullptr;
    group = item->hasChildren;
    return Leaf(item);
}

// Shows the offered entry behind the selected row. A row id outside the offer leaves the former
// choice and details in place.
void UIF_BuyVehicle::ShowSelectedType(UifControl*) {
    bool group = false;
    TreeListItem* item = TakeSelection(kTypes, kPool, group);
    if (!item)
        return;
    BuyVehicleState& buy = *buy_;
    if (item->id < 0 || item->id >= int32_t(buy.offered.size()))
        return;
    buy.selectedOffered = item->id;
    buy.selectedPoolVehicle = -1;
    ShowDetails(group, 0);
}

// Fills name, bars, description and products for one thing. An id of 0 or -1 means the entry at
// selectedOffered, so the caller has to set that first; another id means that pool vehicle, with
// its current value and age instead of a purchase price and age 0.
void UIF_BuyVehicle::ShowDetails(bool isGroup, int32_t poolVehicleId) {
    BuyVehicleState& buy = *buy_;
    const bool offered = poolVehicleId == 0 || poolVehicleId == -1;
    const Vehicle* vehicle = offered ? nullptr : PoolVehicle(poolVehicleId);
    int32_t type = -1, variant = 0;
    int64_t amount = vehicle ? vehicle->GetCurrentValue() : 0;
    if (offered && buy.selectedOffered >= 0 && buy.selectedOffered < int32_t(buy.offered.size())) {
        type = buy.offered[size_t(buy.selectedOffered)].type;
        variant = buy.offered[size_t(buy.selectedOffered)].variant;
        amount = ShownPrice(AskPurchase(buy.offered[size_t(buy.selectedOffered)]));
    } else if (vehicle) {
        type = vehicle->GetTypeIndex();
        variant = vehicle->GetLoadVariant();
    }
    const VehicleRow* v = VehicleTable::Find(type);
    // Neither a valid entry nor an existing vehicle leaves type at -1; without a table row the
    // details stay as they are.
    if (!v)
        return;
    SetText(kTypeName, GetVehicleTypeName(type));
    const int64_t age = vehicle ? int64_t(vehicle->GetAgeYears()) : 0;
    const VehicleDetails details =
        DescribeVehicleType(InGameWorld(), type, vehicle != nullptr, amount, age, buy.ranges);
    for (size_t i = 0; i < details.bars.size(); ++i)
        SetBar(4 + int32_t(i), details.bars[i]);
    const std::string& text = details.text;
    SetText(kDescription, text);
    ClearProductRows();
    // A group of offers stands for several variants, and products depend on the variant, so the
    // list stays empty. A pool group goes on and lists the products of its first vehicle.
    if (isGroup && offered)
        return;
    const ProductSet products = GetTransportableProducts(type, variant);
    // Follows the order of GetProductList, not of the numbers. The range test stands before the
    // two lookups, so a number beyond the product set does not reach them.
    for (int32_t p : GetProductList())
        if (p >= 0 && p < int32_t(kProductSetBits) && TestProductFlag(InGameWorld(), uint32_t(p)) &&
            products.test(size_t(p)))
            AddProductRow(p);
}

// Asked again each frame, as the answer may change with the company's money. With a pool vehicle
// chosen, selectedOffered is -1 and the button is disabled.
void UIF_BuyVehicle::UpdateBuyButton() {
    const BuyVehicleState& buy = *buy_;
    // The purchase command answers whether Buy may go ahead.
    const bool possible = buy.selectedOffered >= 0 && buy.selectedOffered < int32_t(buy.offered.size()) &&
                          AskPurchase(buy.offered[size_t(buy.selectedOffered)]).accepted;
    if (auto* buyButton = Control<Button>(kBuy))
        possible ? buyButton->Enable() : buyButton->Disable();
}

// The pool is refreshed first because that can drop or change the selection, which the button and
// the strip below then read.
bool UIF_BuyVehicle::Step() {
    BuyVehicleState& buy = *buy_;
    if (!TheBuyWindow())
        return true;
    // The pool follows the world: a bought or sold vehicle shows once its
    // command has run.
    if (CollectPool() != buy.poolSeen)
        FillVehicleTree();
    UpdateBuyButton();
    if (buy.offered.empty())
        return true;
    // Takes over the scroll position, so the strip moves with the product list.
    if (auto* list = Control<ListBox>(kProducts))
        buy.firstProductRow = list->GetFirstVisibleRow();
    int32_t type = -1, variant = 0;
    // The offered entry goes first; the pool vehicle counts when none is chosen. If neither
    // exists, type stays -1.
    if (buy.selectedOffered >= 0 && buy.selectedOffered < int32_t(buy.offered.size())) {
        type = buy.offered[size_t(buy.selectedOffered)].type;
        variant = buy.offered[size_t(buy.selectedOffered)].variant;
    } else if (const Vehicle* vehicle = PoolVehicle(buy.selectedPoolVehicle)) {
        type = vehicle->GetTypeIndex();
        variant = vehicle->GetLoadVariant();
    }
    // With nothing shown the strip is emptied, not left as it was.
    for (int32_t r = 0; r < kStripRows; ++r) {
        // With first visible row 5, strip row 2 shows product row 7; rows past the end of
        // productRows are blanked.
        const size_t row = size_t(buy.firstProductRow + r);
        auto* icon = Control<Button>(kFirstStripIcon + r);
        if (type >= 0 && row < buy.productRows.size()) {
            const int32_t p = buy.productRows[row];
            if (icon) {
                icon->SetToolTip(GetProductName(p));
                icon->SetIcon(ProductPicture(p), 1);
            }
            // The strip text is the capacity of the shown type and variant for this product.
            SetText(kFirstStripText + r, std::to_string(GetTypeCapacity(InGameWorld(), type, variant, p)));
        } else {
            if (icon) {
                icon->SetToolTip(std::string());
                icon->SetIcon(std::string(), 1);
            }
            SetText(kFirstStripText + r, std::string());
        }
    }
    return true;
}

// Works from the tree's selected row instead of selectedOffered; a selected group buys its first
// variant. Posting changes nothing in the window itself: the new vehicle shows when Step finds it
// in the pool.
void UIF_BuyVehicle::BuySelectedType(UifControl*) {
    TreeListBox* tree = Control<TreeListBox>(kTypes);
    TreeListItem* item = tree ? Leaf(tree->GetSelectedItem()) : nullptr;
    Game* game = InGameGame();
    const BuyVehicleState& buy = *buy_;
    if (!item || !game || item->id < 0 || item->id >= int32_t(buy.offered.size()))
        return;
    const OfferedEntry& e = buy.offered[size_t(item->id)];
    game->Post(BuyVehicleCommand(uint32_t(e.type), uint32_t(e.variant), 1, 0));
}

// Rebuilds the pool and its tree together, drops details of a vehicle that has left, and after a
// sale selects a neighbour of the sold vehicle. Step calls it on each change of the pool,
// ShowOffer on opening.
void UIF_BuyVehicle::FillVehicleTree() {
    TreeListBox* tree = Control<TreeListBox>(kPool);
    if (!tree)
        return;
    BuyVehicleState& buy = *buy_;
    tree->Clear();
    tree->SetDrawMode(0);
    buy.pool = CollectPool();
    // Remembered at once, so that Step does not rebuild again until the pool next differs.
    buy.poolSeen = buy.pool;
    int32_t previousType = -1;
    TreeListItem* group = nullptr;
    for (size_t i = 0; i < buy.pool.size(); ++i) {
        const Vehicle* vehicle = GetVehicle(InGameWorld(), buy.pool[i]);
        if (!vehicle)
            continue;
        const int32_t t = vehicle->GetTypeIndex();
        // A new header starts wherever the type differs from the vehicle before, so this relies on
        // the sort putting vehicles of one type next to each other.
        if (t != previousType || !group) {
            // Built from the type alone, so the same group can be found again after a rebuild,
            // when pool positions have shifted.
            auto header = NewVehicleTreeRow(t + kGroupIdBase, nullptr, true);
            header->toolTip = GetVehicleTypeName(t);
            group = tree->AddItem(std::move(header));
            previousType = t;
        }
        // The row id is the position in buy.pool, which the select and sell handlers use to get
        // back to the vehicle.
        auto child = NewVehicleTreeRow(int32_t(i), group, false, VehicleTypeIcon(t, vehicle->GetOwner()));
        child->text = GetVehicleTypeName(t);
        child->toolTip =
            child->text + "\n" +
            FormatDatabaseText(GetBuyVehicleText(73), {FormatNumber(int64_t(vehicle->GetAgeYears()))}) +
            "\n" + FormatDatabaseText(GetBuyVehicleText(63), {FormatAmount(vehicle->GetCurrentValue())});
        tree->AddItem(std::move(child));
        // Rewritten after each added vehicle, so the header ends with the full count: three
        // vehicles leave "(3)".
        group->text = GetVehicleTypeName(t) + " (" + std::to_string(group->children.size()) + ")";
    }
    // Pads a short tree with blank rows: one that has 3 rows gets 5 more.
    while (tree->GetRowCount() < kPoolRowsAtLeast)
        tree->AddItem(NewVehicleTreeRow(kFiller, nullptr, false));
    // A shown vehicle that has left the pool (sold, put into service or
    // gone) is shown no longer.
    const bool shownGone =
        buy.selectedOffered == -1 &&
        std::find(buy.pool.begin(), buy.pool.end(), uint32_t(buy.selectedPoolVehicle)) == buy.pool.end();
    if (shownGone) {
        buy.selectedPoolVehicle = 0;
        ClearDetails();
    }
    // Without a sale the rebuilt tree has no selection.
    if (buy.soldGroupId == 0) {
        tree->ClearSelection();
        return;
    }
    const int32_t id =
        ReselectAfterSale(*tree, buy.soldGroupId, buy.soldEntryId, buy.poolRow, buy.pool.empty());
    // Reset first, so that nothing counts as chosen when the search gives -1.
    buy.selectedPoolVehicle = 0;
    if (id >= 0 && id < int32_t(buy.pool.size())) {
        buy.selectedPoolVehicle = int32_t(buy.pool[size_t(id)]);
        buy.selectedOffered = -1;
        TreeListItem* selected = tree->GetSelectedItem();
        ShowDetails(selected && selected->hasChildren, buy.selectedPoolVehicle);
    }
    // The sale is used up; a later rebuild with no new sale clears the selection instead.
    buy.soldGroupId = buy.soldEntryId = 0;
}

// Selects the row that takes the place of a sold vehicle and returns its pool position, or -1 when
// there is none. Ids are positions, so the next vehicle moves up into the sold id: in a group with
// ids 3 and 4, selling 3 leaves the former 4 as 3. After selling 4, id 3 is tried, and failing
// that the group itself. If the group has gone too, the old row number decides. poolRow is updated
// to the row selected.
int32_t ReselectAfterSale(TreeListBox& tree, int32_t soldGroupId, int32_t soldEntryId, int32_t& poolRow,
                          bool poolEmpty) {
    tree.ClearSelection();
    TreeListItem* candidate = nullptr;
    if (TreeListItem* group = tree.FindItem(soldGroupId)) {
        candidate = tree.FindItem(soldEntryId, group);
        if (!candidate && soldEntryId != 0)
            candidate = tree.FindItem(soldEntryId - 1, group);
        // An id outside the group belongs to another: take the group.
        if (!candidate || candidate->parent != group)
            candidate = group;
    } else {
        const int32_t n = tree.GetRowCount();
        TreeListItem* at = nullptr;
        // The group was emptied by the sale. The row now at the old position is taken, but if that
        // is a top-level row, the one above it is; past the end, the last row is.
        if (poolRow < n) {
            at = tree.GetItemAtRow(poolRow);
            if (at && !at->parent && poolRow > 0)
                at = tree.GetItemAtRow(poolRow - 1);
        } else if (n > 0) {
            at = tree.GetItemAtRow(n - 1);
        }
        candidate = at;
        // A blank row is no use while vehicles remain, so the search goes upwards from the old row
        // to the nearest group with children. In an empty pool the blank row may stay selected.
        if (!candidate || (candidate->id == kFiller && !poolEmpty)) {
            candidate = nullptr;
            for (int32_t row = std::min(poolRow, n - 1); row >= 0; --row) {
                TreeListItem* item = tree.GetItemAtRow(row);
                if (item && !item->children.empty()) {
                    candidate = item;
                    poolRow = row;
                    break;
                }
            }
        }
    }
    if (!candidate)
        return -1;
    tree.SelectItem(candidate);
    poolRow = tree.GetRowOfItem(candidate);
    TreeListItem* leaf = Leaf(candidate);
    // For a group this is the position of its first vehicle. Blank rows and headers without
    // vehicles give -1, as they stand for no pool position.
    return leaf->id == kFiller || leaf->id >= kGroupIdBase ? -1 : leaf->id;
}

void UIF_BuyVehicle::ShowSelectedPoolVehicle(UifControl*) {
    bool group = false;
    TreeListItem* item = TakeSelection(kPool, kTypes, group);
    if (!item)
        return;
    BuyVehicleState& buy = *buy_;
    // Blank and header rows stand for no vehicle. Their ids are ruled out before the id is used as
    // a position in the pool.
    if (item->id == kFiller || item->id >= kGroupIdBase || item->id < 0 ||
        item->id >= int32_t(buy.pool.size()))
        return;
    buy.selectedOffered = -1;
    buy.selectedPoolVehicle = int32_t(buy.pool[size_t(item->id)]);
    ShowDetails(group, buy.selectedPoolVehicle);
}

// Notes where the vehicle stood and posts its sale. The row stays until the command has run and
// Step sees the smaller pool; FillVehicleTree then uses the noted group, id and row. A selected
// header sells the first vehicle of its group.
void UIF_BuyVehicle::SellSelectedPoolVehicle(UifControl*) {
    TreeListBox* tree = Control<TreeListBox>(kPool);
    Game* game = InGameGame();
    if (!tree || !game)
        return;
    BuyVehicleState& buy = *buy_;
    TreeListItem* item = tree->GetSelectedItem();
    // Taken before Leaf replaces the item, so for a group this is the row of the header that the
    // player selected.
    buy.poolRow = tree->GetRowOfItem(item);
    item = Leaf(item);
    if (!item || item->id < 0 || item->id >= kGroupIdBase || item->id >= int32_t(buy.pool.size()))
        return;
    const Vehicle* vehicle = GetVehicle(InGameWorld(), buy.pool[size_t(item->id)]);
    if (!vehicle)
        return;
    buy.soldGroupId = item->parent ? item->parent->id : 0;
    buy.soldEntryId = item->id;
    game->Post(SellVehicleCommand(vehicle->GetId(), 0));
}

void UIF_BuyVehicle::CloseAndReleasePanelButton(UifControl*) {
    CloseThisWindow();
    UIF_Panel::ReleaseActiveButton();
}

namespace {

// Ties the handler names of the layout to methods of the open window; "Close" and "Cancel" do the
// same.
const HandlerEntry kBuyVehicleHandlers[] = {
    {"Init", OnOpenWindow<&UIF_BuyVehicle::ShowOffer>},
    {"SelectVehicle", OnOpenWindow<&UIF_BuyVehicle::ShowSelectedType>},
    {"AddVehicleToPool", OnOpenWindow<&UIF_BuyVehicle::BuySelectedType>},
    {"SelectVehicleFromPool", OnOpenWindow<&UIF_BuyVehicle::ShowSelectedPoolVehicle>},
    {"SellVehicleFromPool", OnOpenWindow<&UIF_BuyVehicle::SellSelectedPoolVehicle>},
    {"Close", OnOpenWindow<&UIF_BuyVehicle::CloseAndReleasePanelButton>},
    {"Cancel", OnOpenWindow<&UIF_BuyVehicle::CloseAndReleasePanelButton>},
};

} // namespace

void InstallBuyVehicleWindow() {
    HandlerRegistry::Program().RegisterTable("UIF_BuyVehicle", kBuyVehicleHandlers);
    RegisterInGameWindow("UIF_BuyVehicle", [] {
        // Read when the window is created, not when it is registered, so each opening uses the
        // latest choice from the pre-menu.
        const PreMenuChoice& choice = LastPreMenuChoice();
        return std::make_unique<UIF_BuyVehicle>(choice.connectionType, choice.vehicleType);
    });
}

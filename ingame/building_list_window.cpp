/*
 * Lists factories or the local company's stations by name and centres the map on the one the
 * player picks. OpenBuildingList pushes a window that holds the choice; the window's init handler
 * runs CollectBuildingList, keeps the result in entries_ and gives each list row the position of
 * its entry as id. A later pick goes back the same way, from row id to entry to object id to the
 * object in the world. Rows and entries_ therefore have to be filled together.
 */
#include "ingame/building_list_window.h"

#include "data/generated/route_tables.h"
#include "economy/factory.h"
#include "economy/factory_types.h"
#include "engine/viewport.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/widgets/tree_list_box.h"
#include "view/map_view_requests.h"
#include "world/catchment_parties.h"
#include "world/map_object.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <memory>

namespace {

constexpr const char* kBuildingListWindowLayout = "UIF_BuildingList.uif";
constexpr const char* kRowImage = "BuildingSchedule_listbox.tga";
constexpr int32_t kList = 1;
// Factory kinds that count as attractions: kind 5 is listed by its bare name, kind 6 with its type
// name in front.
constexpr int32_t kAttraction = 5, kAttractionWithType = 6;

// The player's locale when it orders text by rules of its own; none in
// the plain "C" locale or when the environment names none that exists.
const std::collate<char>* PlayerCollation() {
    // Worked out once, on the first comparison, and kept for the program's life, which also keeps
    // the facet returned below alive. A null result is kept too, so the fallback order then stays
    // in use.
    static const std::unique_ptr<std::locale> locale = []() -> std::unique_ptr<std::locale> {
        try {
            auto made = std::make_unique<std::locale>("");
            const std::string name = made->name();
            // rfind with position 0 tests for a prefix, so "C.UTF-8" counts as plain here as well.
            if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
                return nullptr;
            return made;
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return locale ? &std::use_facet<std::collate<char>>(*locale) : nullptr;
}

std::string TypedName(const Factory& factory) {
    return GetFactoryTypeName(factory.GetTypeIndex()) + " - " + factory.GetName();
}

} // namespace

bool BuildingNameLess(const std::string& a, const std::string& b) {
    if (const std::collate<char>* collation = PlayerCollation())
        return collation->compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0;
    // Letters first without their case, so that "apple" stands before
    // "Zebra"; then the bytes.
    const auto folded = [](unsigned char c) { return std::tolower(c); };
    // Names that differ just in case are neither less nor greater, and then the bytes decide:
    // "Apple" comes before "apple" because 'A' is 65 and 'a' is 97. The casts to unsigned char are
    // needed because tolower is undefined for negative char values.
    const bool less =
        std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
        });
    const bool greater =
        std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) {
            return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
        });
    return less || (!greater && a < b);
}

// Kinds 2 to 7 take the same path; the connection and vehicle type in the choice pick the
// stations. Any other kind, such as the default -1, gives an empty list.
std::vector<BuildingListEntry> CollectBuildingList(const BuildingListChoice& choice) {
    std::vector<BuildingListEntry> out;
    std::vector<MapObject*> objects;
    if (choice.kind == 0 || choice.kind == 1) {
        // No owner is asked for here, so factories are listed whoever owns them, unlike the
        // stations below.
        GetMapObjects(InGameWorld(), objects, kSelectCategory | kSelectSubtype, kCategoryBuilding,
                      kFactorySubtype, 0);
        for (MapObject* object : objects) {
            const auto* factory = dynamic_cast<const Factory*>(object);
            if (!factory)
                continue;
            const int32_t typ = factory->GetFactoryTyp();
            const bool attraction = typ == kAttraction || typ == kAttractionWithType;
            if (choice.kind == 0 && typ == kAttraction)
                out.push_back({factory->GetId(), factory->GetName()});
            else if ((choice.kind == 0 && typ == kAttractionWithType) || (choice.kind == 1 && !attraction))
                out.push_back({factory->GetId(), TypedName(*factory)});
        }
    } else if (choice.kind >= 2 && choice.kind <= 7) {
        const Player* local = GetCurrentPlayer(InGameWorld());
        if (!local)
            return out;
        GetMapObjects(InGameWorld(), objects, kSelectCategory | kSelectSubtype | kSelectOwner,
                      kCategoryBuilding, kStationSubtype, int32_t(GetPlayerIndex(InGameWorld(), local)));
        for (MapObject* object : objects) {
            const auto* station = dynamic_cast<const Station*>(object);
            const StationRow* row = station ? StationTable::Find(station->GetTypeIndex()) : nullptr;
            if (!row || row->ConnectionType != choice.connectionType ||
                (choice.vehicleType != -1 && row->SupportedVehicleType != choice.vehicleType))
                continue;
            out.push_back({station->GetId(), station->GetName()});
        }
    }
    std::sort(out.begin(), out.end(), [](const BuildingListEntry& a, const BuildingListEntry& b) {
        return BuildingNameLess(a.name, b.name);
    });
    return out;
}

UIF_BuildingList::UIF_BuildingList(BuildingListChoice choice)
    : InGameWindow("UIF_BuildingList"), choice_(choice) {}

bool OpenBuildingList(BuildingListChoice choice) {
    return ScreenStack::InGame().PushScreen(std::make_unique<UIF_BuildingList>(choice));
}

void UIF_BuildingList::ListBuildings(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(kBuildingListWindowLayout);
    if (!dialog)
        return;
    // Replaced before the rows are made, since each row id below is an index into these entries.
    entries_ = CollectBuildingList(choice_);
    PlaceInGameWindow(kBuildingListWindowLayout);
    auto* list = dialog->GetControlAs<TreeListBox>(kList);
    if (!list)
        return;
    list->Clear();
    list->SetDrawMode(0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto item = std::make_unique<TreeListItem>();
        item->text = entries_[i].name;
        item->id = int32_t(i);
        item->backgroundCollapsed = item->backgroundExpanded = kRowImage;
        item->iconExpanded = item->iconCollapsed = std::string();
        list->AddItem(std::move(item));
    }
}

void UIF_BuildingList::CentreOnChosen(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(kBuildingListWindowLayout);
    auto* list = dialog ? dialog->GetControlAs<TreeListBox>(kList) : nullptr;
    const TreeListItem* item = list ? list->GetSelectedItem() : nullptr;
    // Row ids are positions in entries_, so the range is checked before the id is used as an
    // index.
    if (!item || item->id < 0 || size_t(item->id) >= entries_.size())
        return;
    // The building may have gone since the list was made.
    const MapObject* object = MapObjectFromId(InGameWorld(), entries_[size_t(item->id)].object);
    // The id may resolve to nothing or to something other than a building; the map then stays
    // where it is.
    if (!object || object->GetCategory() != kCategoryBuilding)
        return;
    Viewport::CenterOn(object->GetX(), object->GetY());
    RequestFullRedraw(InGameWorld());
}

void UIF_BuildingList::CloseList(UifControl*) {
    CloseThisWindow();
}

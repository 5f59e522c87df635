/*
 * Turns a news item into a headline and a text and shows them in one of three pop-up windows. A
 * window's Init runs ShowItemTexts, which places the layout, asks the class's Texts for the
 * strings, fills the list box and lets ShowExtras add to it. The item has to be set before Init
 * runs, because it is read there and again on closing. Okay and Cancel share one path that may
 * move the view, closes the window and then lets the news list come back.
 */
#include "ingame/event_popups.h"

#include "app/text_format.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/text_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/news_list.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/vehicle_types.h"
#include "world/map_object.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <cmath>
#include <memory>

namespace {

constexpr int32_t kTextList = 1;
constexpr int32_t kInputArea = 4;
constexpr int32_t kPicture = 6;
// The vehicle types' graphic set.
constexpr int32_t kVehicleSetKind = 23;
// Headlines stand out from the text below them.
constexpr uint32_t kHeadlineTint = 0xFFFFFF00u;
// A factory type of this kind is a town's own: its factory goes by the town.
constexpr int32_t kTownFactoryKind = 5;

std::string Lines(const std::string& text) {
    return WithLineBreaks(text);
}

std::string FactoryTypeName(int32_t row) {
    std::string name;
    FactoryTable::GetName(row, &name);
    return Lines(name);
}

std::string ProductName(int32_t row) {
    std::string name;
    ProductTable::GetName(row, &name);
    return Lines(name);
}

std::string VehicleTypeName(int32_t row) {
    std::string name;
    VehicleTable::GetName(row, &name);
    return Lines(name);
}

// Objects by their id, checked: a news item may name one that is gone.
MapObject* ObjectOfId(int32_t id) {
    return id > 0 ? MapObjectFromId(InGameWorld(), uint32_t(id)) : nullptr;
}

// A town's own factory goes by the town's name alone, or by an empty string when the town is not
// found; another one gets its type name, a space and its own name.
std::string FactoryName(const Factory& factory) {
    const FactoryRow* type = FactoryTable::Find(factory.GetTypeIndex());
    if (type && type->FactoryTyp == kTownFactoryKind) {
        const City* town = GetCity(InGameWorld(), factory.GetTownIndex());
        return town ? town->GetName() : std::string();
    }
    return FactoryTypeName(factory.GetTypeIndex()) + " " + factory.GetName();
}

// A factor as whole percent; a saved item may hold any bits, so what is
// not a number or out of reason counts as 0.
int64_t DemandPercent(float factor) {
    // Halves round away from zero, so 0.125 gives 13 and -0.125 gives -13. The bound of 1.0e9 also
    // keeps the value within a 32-bit long, beyond whose range lround has no defined result.
    const double percent = double(factor) * 100.0;
    return std::isfinite(percent) && std::fabs(percent) < 1.0e9 ? int64_t(std::lround(percent)) : 0;
}

// Reads a headline or an event text from one of two tables, special choosing SpecialNewsTable over
// FactoryEventsTable. Line breaks are converted here, before the callers fill the placeholders, so
// a value inserted later has to bring its own converted breaks.
std::string PopupRow(bool special, int32_t row, bool headline) {
    std::string text;
    if (special)
        headline ? SpecialNewsTable::GetHeadline(row, &text) : SpecialNewsTable::GetEventText(row, &text);
    else
        headline ? FactoryEventsTable::GetHeadline(row, &text) : FactoryEventsTable::GetEventText(row, &text);
    return Lines(text);
}

// Fills list 1 of the window with the two rows.
void FillWindow(Dialog* dialog, const EventPopupTexts& texts) {
    auto* list = dialog->GetControlAs<ListBox>(kTextList);
    if (!list)
        return;
    list->SetWrapText(true);
    if (UifControl* area = dialog->GetControl(kInputArea)) {
        const UiRect first = list->RowScreenRect(0);
        const UiRect& r = area->GetLayoutRecord().Rect;
        list->SetInputRect({first.left, first.top, r.right, r.bottom});
    }
    // Emptied first, so that a second Init does not add the rows twice; an item without texts then
    // leaves an empty list.
    list->Clear();
    if (texts.headline.empty() && texts.text.empty())
        return;
    ListRowTexts row;
    row.text = texts.headline;
    row.tint = kHeadlineTint;
    list->AddRow(row);
    row.text = texts.text;
    // The same record serves both rows, so the tint is set again; otherwise the text would carry
    // the headline's.
    row.tint = 0xFFFFFFFFu;
    list->AddRow(row);
}

} // namespace

EventPopupTexts SpecialEventTexts(const NewsItem& item) {
    EventPopupTexts texts;
    SpecialEventsTable::GetHeadline(item.subject, &texts.headline);
    SpecialEventsTable::GetEventText(item.subject, &texts.text);
    texts.headline = Lines(texts.headline);
    texts.text = Lines(texts.text);
    return texts;
}

EventPopupTexts FactoryEventTexts(const NewsItem& item) {
    EventPopupTexts t;
    // The headline is set as soon as the kind is known; where the text names an object or a
    // company, it waits until that is found. A kind without a case leaves both empty, and
    // FillWindow then shows no rows.
    switch (item.kind) {
    case kNewsFactoryDemand: {
        t.headline = PopupRow(false, 0, true);
        // dynamic_cast turns both a missing object and one that is not a factory into null, so
        // either leaves the text empty. The values go in the order of the text's placeholders; a
        // value of 1.5 becomes 150, and a textId outside 0 to 11 becomes an empty string.
        if (const auto* factory = dynamic_cast<const Factory*>(ObjectOfId(item.building)))
            t.text = FormatDatabaseText(
                PopupRow(false, 0, false),
                {FactoryName(*factory), DemandPercent(item.value), ProductName(item.subject),
                 item.textId >= 0 && item.textId < 12 ? TextTables::GetMN(item.textId) : std::string(),
                 int64_t(item.value2)});
        break;
    }
    case kNewsFactoryGrows: {
        // The growth news names the factory's type; an item of an older
        // save names the factory itself, while it stands.
        const auto* factory = FactoryTable::Find(item.subject)
                                  ? nullptr
                                  : dynamic_cast<const Factory*>(ObjectOfId(item.subject));
        t.headline = PopupRow(false, 1, true);
        t.text = FormatDatabaseText(PopupRow(false, 1, false),
                                    {FactoryTypeName(factory ? factory->GetTypeIndex() : item.subject)});
        break;
    }
    case kNewsFactoryCloses:
    case kNewsFactoryLineOpens:
    case kNewsAttraction:
        // The kind's number gives the row, one below it: a kind of 3 reads row 2. Renumbering
        // these kinds would therefore pair them with other texts.
        t.headline = PopupRow(false, item.kind - 1, true);
        t.text = FormatDatabaseText(PopupRow(false, item.kind - 1, false), {FactoryTypeName(item.subject)});
        break;
    case kNewsFactoryNews1:
        t.headline = PopupRow(true, 0, true);
        if (const MapObject* object = ObjectOfId(item.subject)) {
            const auto* factory = dynamic_cast<const Factory*>(object);
            t.text =
                FormatDatabaseText(PopupRow(true, 0, false), {factory ? factory->GetName() : std::string()});
        }
        break;
    case kNewsFactoryNews2:
        t.headline = PopupRow(true, 1, true);
        t.text = FormatDatabaseText(PopupRow(true, 1, false), {FactoryTypeName(item.subject)});
        break;
    case kNewsVehicle:
        t.headline = PopupRow(true, 2, true);
        t.text = FormatDatabaseText(PopupRow(true, 2, false), {VehicleTypeName(item.subject)});
        break;
    case kNewsBuilding: {
        t.headline = PopupRow(true, 4, true);
        const MapObject* object = ObjectOfId(item.subject);
        // The category is checked before the type index is read as a factory type, since the index
        // of another kind of object would name an unrelated row.
        if (object && object->GetCategory() == kCategoryBuilding) {
            const auto* factory = dynamic_cast<const Factory*>(object);
            const std::string name =
                FormatDatabaseText("%s %s", {FactoryTypeName(object->GetTypeIndex()),
                                             factory ? factory->GetName() : std::string()});
            t.text = FormatDatabaseText(PopupRow(true, 4, false), {name});
        }
        break;
    }
    case kNewsCompanyReplaced: {
        // A computer company that gave up is named by its entry in the name
        // list (value2, one above the index), its slot holding its successor
        // by now; otherwise by the company in the slot.
        t.headline = PopupRow(true, 5, true);
        std::string manager, company;
        // Since value2 counts from one, 1 picks entry 0, and 0 or less means that no entry is
        // given. Only then is the subject read, as a company slot from 0 to 3.
        if (item.value2 > 0)
            PickAIName(uint32_t(item.value2 - 1), manager, company);
        else if (item.subject >= 0 && item.subject < 4)
            if (const Player* player = GetPlayer(InGameWorld(), uint32_t(item.subject)))
                company = player->GetCompanyName();
        if (!company.empty())
            t.text = FormatDatabaseText(PopupRow(true, 5, false), {company});
        break;
    }
    case kNewsCompanyName: {
        t.headline = PopupRow(true, 6, true);
        std::string manager, company;
        if (item.subject >= 0)
            PickAIName(uint32_t(item.subject), manager, company);
        if (!company.empty())
            t.text = FormatDatabaseText(PopupRow(true, 6, false), {company});
        break;
    }
    default:
        break;
    }
    return t;
}

EventPopupTexts NewVehicleTexts(const NewsItem& item) {
    EventPopupTexts t;
    if (item.kind != kNewsNewVehicleModel)
        return t;
    t.headline = PopupRow(true, 3, true);
    t.text = FormatDatabaseText(PopupRow(true, 3, false), {VehicleTypeName(item.subject)});
    return t;
}

int32_t NewVehiclePictureFrame(int32_t type) {
    const VehicleRow* vehicle = VehicleTable::Find(type);
    if (!vehicle)
        return 0;
    const int32_t rows = int32_t(vehicle->CanTransportProduct.RowCount());
    // Stops at the first row with a product: if rows 0 and 1 are empty and row 2 is not, the frame
    // is 2.
    for (int32_t r = 0; r < rows; ++r)
        if (GetTransportableProducts(type, r).any())
            return r;
    return 0;
}

std::string NewVehiclePicture(int32_t type) {
    if (!VehicleTable::Find(type))
        return {};
    const Player* player = GetCurrentPlayer(InGameWorld());
    // The colour is a setting of GraphicSets and not an argument of GetFilePattern, so it has to
    // be selected before the pattern is asked for.
    GraphicSets::SelectColour(VehicleColourOf(player));
    return GraphicSets::GetFilePattern(kVehicleSetKind, type, NewVehiclePictureFrame(type), 0);
}

void EventPopupWindow::ShowItemTexts(UifControl*) {
    const std::string layout = name + ".uif";
    Dialog* dialog = PlaceInGameWindow(layout);
    if (!dialog)
        return;
    FillWindow(dialog, Texts(item_));
    ShowExtras(*dialog, item_);
}

void EventPopupWindow::CloseAndShowItemPlace(UifControl*) {
    // The signs are checked before the casts, because -1 would turn into a huge unsigned
    // coordinate.
    if (CentresOnPlace() && item_.x >= 0 && item_.y >= 0 &&
        InGameWorld().Map().InMap(uint32_t(item_.x), uint32_t(item_.y)))
        Viewport::CenterOn(item_.x, item_.y);
    UIF_Panel::ReleaseActiveButton();
    // The dialog goes while the window still exists, since its name is a member of the window.
    DialogManager::Program().CloseDialog(name + ".uif");
    // The window goes with its screen: nothing of it is read after.
    ScreenStack::InGame().CloseTopScreen();
    // This comes last because ReopenNewsList looks for the idle screen on top, and this window
    // covers it until its screen is closed.
    ReopenNewsList();
}

void UIF_Popup_NewVehicle::ShowExtras(Dialog& dialog, const NewsItem& item) {
    auto* tree = dialog.GetControlAs<TreeListBox>(kPicture);
    if (!tree)
        return;
    tree->Clear();
    if (item.kind != kNewsNewVehicleModel)
        return;
    // One row of the list's height, its image the whole picture.
    const UiRect& area = tree->GetLayoutRecord().Rect;
    auto row = std::make_unique<TreeListItem>();
    row->iconRect = {0, 0, area.Width(), area.Height()};
    row->iconExpanded = row->iconCollapsed = NewVehiclePicture(item.subject);
    tree->AddItem(std::move(row));
}

namespace {

// Escape ("Cancel") does what Okay does.
template <class W>
constexpr HandlerEntry kPopupHandlers[] = {
    {"Init", &RunOnOpenWindow<W, &EventPopupWindow::ShowItemTexts>},
    {"Okay", &RunOnOpenWindow<W, &EventPopupWindow::CloseAndShowItemPlace>},
    {"Cancel", &RunOnOpenWindow<W, &EventPopupWindow::CloseAndShowItemPlace>},
};

template <class W>
void RegisterEventPopup(HandlerRegistry& registry, const char* name) {
    registry.RegisterTable(name, kPopupHandlers<W>);
    RegisterInGameWindowClass<W>(name);
}

} // namespace

// The strings must equal those the constructors pass to InGameWindow and those ShowEventPopup
// opens, since handlers and windows are matched by them.
void RegisterEventPopups(HandlerRegistry& registry) {
    RegisterEventPopup<UIF_Popup_SpecialEvent>(registry, "UIF_Popup_SpecialEvent");
    RegisterEventPopup<UIF_Popup_FactoryEvent>(registry, "UIF_Popup_FactoryEvent");
    RegisterEventPopup<UIF_Popup_NewVehicle>(registry, "UIF_Popup_NewVehicle");
}

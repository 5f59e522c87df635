#include "ingame/news_list_window.h"

#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/list_box.h"
#include "world/data_text.h"

namespace {

constexpr const char* kNewsLayout = "UIF_NewsList.uif";
constexpr int32_t kNewsRows = 1;

// Rows map to items: items of a kind without a row are passed over, so a
// row's index need not be its item's.
std::vector<size_t> rowItems;

std::string DatePattern() {
    return ScreenText<UIF_NewsListTable>(0);
}

} // namespace

const std::vector<size_t>& UIF_NewsList::RowItems() {
    return rowItems;
}

std::string UIF_NewsList::Headline(const NewsItem& item) {
    std::string text;
    switch (item.kind) {
    case kNewsSpecialEvent:
        SpecialEventsTable::GetHeadline(item.subject, &text);
        break;
    case kNewsFactoryDemand:
    case kNewsFactoryGrows:
    case kNewsFactoryCloses:
    case kNewsFactoryLineOpens:
    case kNewsAttraction:
        FactoryEventsTable::GetHeadline(item.kind - 1, &text);
        break;
    case kNewsFactoryNews1:
    case kNewsFactoryNews2:
    case kNewsVehicle:
        SpecialNewsTable::GetHeadline(item.kind - kNewsFactoryNews1, &text);
        break;
    case kNewsMissionBriefing:
        // The mission's title belongs to the mission windows.
        SpecialNewsTable::GetHeadline(7, &text);
        break;
    case kNewsNewVehicleModel:
        SpecialNewsTable::GetHeadline(3, &text);
        break;
    case kNewsBuilding:
    case kNewsCompanyReplaced:
    case kNewsCompanyName:
        SpecialNewsTable::GetHeadline(item.kind - kNewsBuilding + 4, &text);
        break;
    default:
        return {};
    }
    // A row of a shown kind is never left without text.
    return text.empty() ? std::string("-") : text;
}

void UIF_NewsList::Init(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(kNewsLayout);
    if (!dialog)
        return;
    PlaceInGameWindow(kNewsLayout);
    rowItems.clear();
    auto* list = dialog->GetControlAs<ListBox>(kNewsRows);
    if (!list)
        return;
    list->SetFixedIcons(true);
    const std::string pattern = DatePattern();
    const std::vector<NewsItem>& items = NewsList::Items(InGameWorld());
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string headline = Headline(items[i]);
        if (headline.empty())
            continue;
        const uint64_t args[] = {uint64_t(uint32_t(items[i].month)) + 1, uint64_t(uint32_t(items[i].year))};
        ListRowTexts row;
        row.text = FillNumberPattern(pattern, args) + "  " + headline;
        list->AddRow(row);
        rowItems.push_back(i);
    }
}

void UIF_NewsList::GoTo(UifControl*) {
    DialogManager& manager = DialogManager::Program();
    Dialog* dialog = manager.FindDialog(kNewsLayout);
    auto* list = dialog ? dialog->GetControlAs<ListBox>(kNewsRows) : nullptr;
    if (!list)
        return;
    const int32_t row = list->GetSelection();
    if (row < 0 || size_t(row) >= rowItems.size() ||
        rowItems[size_t(row)] >= NewsList::Items(InGameWorld()).size())
        return;
    const NewsItem item = NewsList::Items(InGameWorld())[rowItems[size_t(row)]];
    FromNewsList = 1;
    UIF_Panel::ReleaseActiveButton();
    manager.CloseDialog(kNewsLayout);
    ScreenStack::InGame().CloseTopScreen();
    ShowEventPopup(item);
}

void UIF_NewsList::Cancel(UifControl*) {
    FromNewsList = 0;
    UIF_Panel::ReleaseActiveButton();
    DialogManager::Program().CloseDialog(kNewsLayout);
    ScreenStack::InGame().CloseTopScreen();
}

/*
 * Fills a list box with one row per news item that has a headline, and reopens the event popup of
 * the row the player picks. Init runs ListNews, which writes the rows and notes in rowItems_ which
 * item each one stands for. GoTo runs OpenChosenItem, which goes back through rowItems_ to the
 * item, closes the list and shows the popup. Both closing handlers also release the panel's active
 * button and set the fromNewsList flag, to 1 when an item is opened and 0 on Cancel.
 */
#include "ingame/news_list_window.h"

#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/list_box.h"
#include "world/data_text.h"

namespace {

constexpr const char* kNewsLayout = "UIF_NewsList.uif";
constexpr int32_t kNewsRows = 1;

std::string DatePattern() {
    return ScreenText<UIF_NewsListTable>(0);
}

} // namespace

// An empty result tells ListNews to leave the item out, so a new kind needs a case here before it
// can appear in the list.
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
        // The table's rows start one below the kind numbers: kind 1 reads row 0.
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
        // Counts on these three kinds being numbered in sequence: kNewsBuilding reads row 4, the
        // kind after it row 5.
        SpecialNewsTable::GetHeadline(item.kind - kNewsBuilding + 4, &text);
        break;
    default:
        return {};
    }
    // A row of a shown kind is never left without text.
    return text.empty() ? std::string("-") : text;
}

void UIF_NewsList::ListNews(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kNewsLayout);
    if (!dialog)
        return;
    // Emptied before the rows are added, so that a second Init does not append to the old mapping.
    rowItems_.clear();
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
        // Months are stored from 0 and shown from 1, so a stored 4 is printed as 5.
        const uint64_t args[] = {uint64_t(uint32_t(items[i].month)) + 1, uint64_t(uint32_t(items[i].year))};
        ListRowTexts row;
        row.text = FillNumberPattern(pattern, args) + "  " + headline;
        list->AddRow(row);
        // Grows together with the list box: with items 0 to 2 and item 1 passed over, it holds 0
        // and 2, and row 1 opens item 2.
        rowItems_.push_back(i);
    }
}

void UIF_NewsList::OpenChosenItem(UifControl*) {
    DialogManager& manager = DialogManager::Program();
    Dialog* dialog = manager.FindDialog(kNewsLayout);
    auto* list = dialog ? dialog->GetControlAs<ListBox>(kNewsRows) : nullptr;
    if (!list)
        return;
    const int32_t row = list->GetSelection();
    // No selection gives a negative row. The item index is checked against the news as it is now,
    // which may differ from when the rows were made.
    if (row < 0 || size_t(row) >= rowItems_.size() ||
        rowItems_[size_t(row)] >= NewsList::Items(InGameWorld()).size())
        return;
    // Copied by value, since the popup needs it after this window is gone.
    const NewsItem item = NewsList::Items(InGameWorld())[rowItems_[size_t(row)]];
    MapFlags().fromNewsList = 1;
    UIF_Panel::ReleaseActiveButton();
    manager.CloseDialog(kNewsLayout);
    // Closing deletes this window: nothing of it is read after.
    ScreenStack::InGame().CloseTopScreen();
    ShowEventPopup(item);
}

void UIF_NewsList::CloseList(UifControl*) {
    MapFlags().fromNewsList = 0;
    UIF_Panel::ReleaseActiveButton();
    DialogManager::Program().CloseDialog(kNewsLayout);
    ScreenStack::InGame().CloseTopScreen();
}

namespace {

const HandlerEntry kNewsListHandlers[] = {
    {"Init", RunOnOpenWindow<UIF_NewsList, &UIF_NewsList::ListNews>},
    {"GoTo", RunOnOpenWindow<UIF_NewsList, &UIF_NewsList::OpenChosenItem>},
    {"Cancel", RunOnOpenWindow<UIF_NewsList, &UIF_NewsList::CloseList>},
};

} // namespace

void UIF_NewsList::Install() {
    HandlerRegistry::Program().RegisterTable("UIF_NewsList", kNewsListHandlers);
    RegisterInGameWindowClass<UIF_NewsList>("UIF_NewsList");
}

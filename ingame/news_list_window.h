// The news list window ("UIF_NewsList.uif"): the game's news, newest on
// top, each row a date and a headline; choosing a row opens its item's
// event window again.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/news_list.h"

#include <cstdint>
#include <string>
#include <vector>

class UifControl;

class UIF_NewsList : public InGameWindow {
public:
    UIF_NewsList() : InGameWindow("UIF_NewsList") {}

    // The layout's handlers, bound to the open window: "Init" lists the
    // news, "GoTo" opens the chosen row's item, "Cancel" closes the list.
    void ListNews(UifControl* control);
    void OpenChosenItem(UifControl* control);
    void CloseList(UifControl* control);

    // The headline of an item, empty for a kind that the list does not
    // show (6, or outside 0 to 14).
    static std::string Headline(const NewsItem& item);
    // The list's item of each shown row, in row order.
    const std::vector<size_t>& RowItems() const { return rowItems_; }

    // Registers the handlers and the window.
    static void Install();

private:
    // Rows map to items: items of a kind without a row are passed over, so
    // a row's index need not be its item's.
    std::vector<size_t> rowItems_;
};

// The news list window ("UIF_NewsList.uif"): the game's news, newest on
// top, each row a date and a headline; choosing a row opens its item's
// event window again.
#pragma once

#include "ingame/news_list.h"

#include <cstdint>
#include <string>
#include <vector>

class UifControl;

class UIF_NewsList {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void GoTo(UifControl* control);
    static void Cancel(UifControl* control);

    // The headline of an item, empty for a kind that the list does not
    // show (6, or outside 0 to 14).
    static std::string Headline(const NewsItem& item);
    // The list's item of each shown row, in row order.
    static const std::vector<size_t>& RowItems();
};

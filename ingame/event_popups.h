// The three event windows that show one news item each: a special event, a
// factory event (and every other kind of news with a text row) and a new
// vehicle model. Each shows a headline and a text; its Okay (and Escape)
// closes it, centres the map on the item's place when it has one, and
// brings the news list back when the window was opened from there.
#pragma once

#include "world/data_text.h"

#include <string>
#include <string_view>

class UifControl;
struct NewsItem;

// The headline and the text that a window shows for an item; both empty for
// a kind the window has no rows for, the text empty when what it names is
// gone.
struct EventPopupTexts {
    std::string headline;
    std::string text;
};
EventPopupTexts SpecialEventTexts(const NewsItem& item);
EventPopupTexts FactoryEventTexts(const NewsItem& item);
EventPopupTexts NewVehicleTexts(const NewsItem& item);

// The new-model window's picture of a vehicle type: the frame of its graphic
// set is the first row of its transportable products that carries anything
// (0 when none does); the picture is in the current company's colour. Empty
// for a type the data lacks.
int32_t NewVehiclePictureFrame(int32_t type);
std::string NewVehiclePicture(int32_t type);

class UIF_Popup_SpecialEvent {
public:
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
};

class UIF_Popup_FactoryEvent {
public:
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
};

class UIF_Popup_NewVehicle {
public:
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
};

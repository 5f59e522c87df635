// The three event windows that show one news item each: a special event, a
// factory event (and every other kind of news with a text row) and a new
// vehicle model. Each shows a headline and a text; its Okay (and Escape)
// closes it, centres the map on the item's place when it has one, and
// brings the news list back when the window was opened from there.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/news_list.h"
#include "world/data_text.h"

#include <string>
#include <string_view>

class Dialog;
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

// An event window: made when it opens, handed the news item it shows
// (ShowEventPopup), gone when it closes. Its layout's handlers run on it.
class EventPopupWindow : public InGameWindow {
public:
    using InGameWindow::InGameWindow;
    void SetItem(const NewsItem& item) { item_ = item; }
    const NewsItem& Item() const { return item_; }
    // "Init": places the window and shows the item's headline and text.
    void ShowItemTexts(UifControl* control);
    // "Okay" and Escape: closes the window, centres the map on the item's
    // place where the window does so, and brings the news list back when
    // the window was opened from there.
    void CloseAndShowItemPlace(UifControl* control);

protected:
    virtual EventPopupTexts Texts(const NewsItem& item) const = 0;
    virtual bool CentresOnPlace() const { return true; }
    // What the window shows beside the texts.
    virtual void ShowExtras(Dialog&, const NewsItem&) {}

private:
    NewsItem item_{};
};

class UIF_Popup_SpecialEvent : public EventPopupWindow {
public:
    UIF_Popup_SpecialEvent() : EventPopupWindow("UIF_Popup_SpecialEvent") {}

private:
    EventPopupTexts Texts(const NewsItem& item) const override { return SpecialEventTexts(item); }
    // A special event has no place of its own.
    bool CentresOnPlace() const override { return false; }
};

class UIF_Popup_FactoryEvent : public EventPopupWindow {
public:
    UIF_Popup_FactoryEvent() : EventPopupWindow("UIF_Popup_FactoryEvent") {}

private:
    EventPopupTexts Texts(const NewsItem& item) const override { return FactoryEventTexts(item); }
};

// Shows the new model's picture below its texts.
class UIF_Popup_NewVehicle : public EventPopupWindow {
public:
    UIF_Popup_NewVehicle() : EventPopupWindow("UIF_Popup_NewVehicle") {}

private:
    EventPopupTexts Texts(const NewsItem& item) const override { return NewVehicleTexts(item); }
    void ShowExtras(Dialog& dialog, const NewsItem& item) override;
};

class HandlerRegistry;
// Registers the three windows and their handlers by their layout names.
void RegisterEventPopups(HandlerRegistry& registry);

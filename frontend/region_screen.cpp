/*
 * Fills in an open region screen for whichever game mode supplies the region code and the texts.
 */
#include "frontend/region_screen.h"

#include "frontend/region_pictures.h"

void ShowRegionChoices(Dialog* dialog, int32_t region, std::string (*text)(int32_t row)) {
    if (!dialog)
        return;
    const int32_t button = region == kRegionUsa         ? 2
                           : region == kRegionEurope    ? 3
                           : region == kRegionAustralia ? 4
                                                        : -1;
    if (button > 0)
        CheckQuiet(dialog, button);
    RegionPictures::Show(dialog);
    // Row i goes to widgets[i]: row 0 to widget 1, then rows 1 to 3 to widgets 5 to 7.
    const int32_t widgets[] = {1, 5, 6, 7};
    for (int32_t i = 0; i < 4; ++i)
        SetTextWidget(dialog, widgets[i], text(i));
}

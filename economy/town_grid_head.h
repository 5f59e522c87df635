// The head a town's plan and its priority grids save before their cells:
// the grid's size and its town, and for the plan whether it was laid out.
#pragma once

#include "files/record_layout.h"

#include <cstdint>

struct TownGridHead {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t town = 0;
    uint32_t planned = 0;
};

// The priority grid's head: 12 bytes.
inline constexpr RecordLayout kSiteGridHeadLayout{
    12,
    RecordField("width", 0, &TownGridHead::width),
    RecordField("height", 4, &TownGridHead::height),
    RecordField("town", 8, &TownGridHead::town),
};
static_assert(kSiteGridHeadLayout.FieldsCoverEveryByte());

// The plan's head: 36 bytes, those past the flag zero.
inline constexpr RecordLayout kCityPlanHeadLayout{
    36,
    RecordField("width", 0, &TownGridHead::width),
    RecordField("height", 4, &TownGridHead::height),
    RecordField("town", 8, &TownGridHead::town),
    RecordField("planned", 12, &TownGridHead::planned),
};
static_assert(kCityPlanHeadLayout.FieldsFit());

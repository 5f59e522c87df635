// The head a town's plan and its priority grids save before their cells:
// the grid's size and its town, and for the plan whether it was laid out.
#pragma once

#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "world/world_warnings.h"

#include <cstdint>

// The priority grid's head, 12 bytes, and the plan's: the grid's, then the
// flag, in 36 bytes, those past the flag zero.
#define MD_SITE_GRID_HEAD_FIELDS(F)                                                                          \
    F(uint32_t, width, 0)                                                                                    \
    F(uint32_t, height, 4)                                                                                   \
    F(uint32_t, town, 8)
#define MD_CITY_PLAN_HEAD_FIELDS(F)                                                                          \
    MD_SITE_GRID_HEAD_FIELDS(F)                                                                              \
    F(uint32_t, planned, 12)

struct TownGridHead {
    MD_CITY_PLAN_HEAD_FIELDS(MD_RECORD_MEMBER)
};

inline constexpr auto kSiteGridHeadLayout = MD_RECORD_LAYOUT(TownGridHead, 12, MD_SITE_GRID_HEAD_FIELDS);
static_assert(kSiteGridHeadLayout.FieldsCoverEveryByte());

inline constexpr auto kCityPlanHeadLayout = MD_RECORD_LAYOUT(TownGridHead, 36, MD_CITY_PLAN_HEAD_FIELDS);
static_assert(kCityPlanHeadLayout.FieldsFit());

// A town grid's "data" chunk: the head as the layout lays it out, then what
// body(whole) moves, whole telling whether the stored head was complete.
// False when a loaded town lacks the chunk (with a warning naming the grid),
// when body refuses what it loaded, or when the stream fails.
template <typename Layout, typename Body>
bool TransferTownGridChunk(const Layout& layout, TownGridHead& head, const char* grid, Body&& body) {
    const uint32_t town = head.town;
    uint32_t tag = ChunkTag("data");
    BeginChunk(tag);
    bool ok = false;
    if (StreamMode() == kStreamLoad && tag != ChunkTag("data"))
        WorldWarning("towns: town %u has no %s where one belongs", town, grid);
    else
        ok = body(layout.TransferSized(head) == 4 + layout.Size());
    EndChunk();
    return ok && !StreamFailed();
}

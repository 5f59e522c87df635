// The records of the construction queue's chunks: a queued step, a step of
// a laid run, a route cell's marks, an idle row and a pending build, each
// with its field table.
#pragma once

#include "files/record_layout.h"
#include "transport/pathfinder.h"
#include "transport/route_construction.h"

#include <cstdint>

// A route cell's marks: bit 0 the track's construction mark, bit 1 its
// second mark, bits 2 and 3 the road's.
#define MD_CELL_MARKS_FIELDS(F)                                                                              \
    F(uint32_t, x, 0)                                                                                        \
    F(uint32_t, y, 4)                                                                                        \
    F(uint32_t, marks, 8)

struct CellMarks {
    MD_CELL_MARKS_FIELDS(MD_RECORD_MEMBER)
};

// A row whose worker has not yet taken up its work.
#define MD_IDLE_ROW_FIELDS(F)                                                                                \
    F(uint32_t, player, 0)                                                                                   \
    F(uint32_t, row, 4)

struct IdleRowRecord {
    MD_IDLE_ROW_FIELDS(MD_RECORD_MEMBER)
};

// "rbl1": a queued step; its spare word is written as held and read as 0.
inline constexpr auto kConstructionStepLayout =
    MD_RECORD_LAYOUT(ConstructionStep, 28, MD_CONSTRUCTION_STEP_FIELDS);
static_assert(kConstructionStepLayout.FieldsCoverEveryByte());

// "rbl2": a pending build after its id, 8 bytes, the last two zero.
inline constexpr auto kPendingBuildLayout = MD_RECORD_LAYOUT(PendingBuild, 8, MD_PENDING_BUILD_FIELDS);
static_assert(kPendingBuildLayout.FieldsFit());

// "rbl3": a route cell's marks.
inline constexpr auto kCellMarksLayout = MD_RECORD_LAYOUT(CellMarks, 12, MD_CELL_MARKS_FIELDS);
static_assert(kCellMarksLayout.FieldsCoverEveryByte());

// "rbl4": a step of a laid run.
inline constexpr auto kLaidStepLayout = MD_RECORD_LAYOUT(PathStep, 5, MD_LAID_STEP_FIELDS);
static_assert(kLaidStepLayout.FieldsCoverEveryByte());

// "rbl5": an idle row.
inline constexpr auto kIdleRowLayout = MD_RECORD_LAYOUT(IdleRowRecord, 8, MD_IDLE_ROW_FIELDS);
static_assert(kIdleRowLayout.FieldsCoverEveryByte());

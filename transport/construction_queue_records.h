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
struct CellMarks {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t marks = 0;
};

// A row whose worker has not yet taken up its work.
struct IdleRowRecord {
    uint32_t player = 0;
    uint32_t row = 0;
};

// "rbl1": a queued step; its spare word is written as held and read as 0.
inline constexpr RecordLayout kConstructionStepLayout{
    28,
    RecordField("x", 0, &ConstructionStep::x),
    RecordField("y", 4, &ConstructionStep::y),
    RecordField("kind", 8, &ConstructionStep::kind),
    RecordField("handle", 12, &ConstructionStep::handle),
    RecordField("value", 16, &ConstructionStep::value),
    RecordField("buildId", 20, &ConstructionStep::buildId),
    RecordField("spare", 24, &ConstructionStep::spare),
};
static_assert(kConstructionStepLayout.FieldsCoverEveryByte());

// "rbl2": a pending build after its id, 8 bytes, the last two zero.
inline constexpr RecordLayout kPendingBuildLayout{
    8,
    RecordField("steps", 0, &PendingBuild::steps),
    RecordField("trackChanged", 4, &PendingBuild::trackChanged),
    RecordField("roadChanged", 5, &PendingBuild::roadChanged),
};
static_assert(kPendingBuildLayout.FieldsFit());

// "rbl3": a route cell's marks.
inline constexpr RecordLayout kCellMarksLayout{
    12,
    RecordField("x", 0, &CellMarks::x),
    RecordField("y", 4, &CellMarks::y),
    RecordField("marks", 8, &CellMarks::marks),
};
static_assert(kCellMarksLayout.FieldsCoverEveryByte());

// "rbl4": a step of a laid run.
inline constexpr RecordLayout kLaidStepLayout{
    5,
    RecordField("x", 0, &PathStep::x),
    RecordField("y", 2, &PathStep::y),
    RecordField("back", 4, &PathStep::back),
};
static_assert(kLaidStepLayout.FieldsCoverEveryByte());

// "rbl5": an idle row.
inline constexpr RecordLayout kIdleRowLayout{
    8,
    RecordField("player", 0, &IdleRowRecord::player),
    RecordField("row", 4, &IdleRowRecord::row),
};
static_assert(kIdleRowLayout.FieldsCoverEveryByte());

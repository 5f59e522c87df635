// The special-track pieces of the targets that build or load them: a switch
// (row 3) of three tiles, whose path leaves the straight on its middle
// tile, and a crossing (row 4) of one tile.
#pragma once

#include "data/generated/route_tables.h"

#include <cstdint>
#include <initializer_list>

namespace fuzz_track {

// A table of `columns` columns filled row by row with the cells.
inline ValueTable Table(uint32_t columns, std::initializer_list<float> cells) {
    ValueTable t;
    t.Resize(columns, uint32_t(cells.size()) / columns);
    t.Cells().assign(cells);
    return t;
}

// Defines both pieces' rows.
inline void DefineSwitchAndCrossing() {
    SpecialTracksRow* sw = SpecialTracksTable::GetOrCreateRow(3);
    sw->AreaDescription = Table(2, {1, 2, 1, 2, 1, 0});
    sw->Directions = Table(2, {5, 6, 5, 9, 5, 0});
    sw->PathTable = Table(2, {0, 0, 0, 1, 0, 2});
    sw->IsSwitch = 1;
    SpecialTracksRow* crossing = SpecialTracksTable::GetOrCreateRow(4);
    crossing->AreaDescription = Table(1, {2});
    crossing->PathTable = Table(2, {0, 0});
}

} // namespace fuzz_track

// Value tables written out in tests: row by row (as wide as the widest row
// unless told), or as one list of cells in row order.
#pragma once

#include "data/generated/tables.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

inline ValueTable MakeTable(uint32_t columns, std::initializer_list<std::initializer_list<float>> rows) {
    ValueTable table;
    table.Resize(columns, uint32_t(rows.size()));
    uint32_t r = 0;
    for (const auto& row : rows) {
        uint32_t c = 0;
        for (float cell : row)
            table.SetCell(c++, r, cell);
        ++r;
    }
    return table;
}

inline ValueTable MakeTable(std::initializer_list<std::initializer_list<float>> rows) {
    uint32_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, uint32_t(row.size()));
    return MakeTable(columns, rows);
}

inline ValueTable MakeCellTable(uint32_t columns, std::initializer_list<float> cells) {
    ValueTable table;
    table.Resize(columns, uint32_t(cells.size()) / columns);
    table.Cells().assign(cells);
    return table;
}

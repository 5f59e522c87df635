/*
 * Turns columns of one GlobalConstants row into packed colours, price and output factors, and
 * start money. The parameterless getters and those taking a World differ only in which clock
 * supplies the year; both end in YearlyModifier, which sums linear steps over the rows of a
 * column. Colours go through caches that are filled on first use and outlive a table change until
 * ResetColourCaches runs. A missing constants row makes the factors neutral (1.0) and the start
 * money 0.
 */
#include "world/yearly_modifiers.h"

#include "data/generated/tables.h"
#include "data/value_table.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/money.h"

#include <array>

namespace {

const GlobalConstantsRow* Constants() {
    return GlobalConstantsTable::Find(0);
}

// The first argument of IntCell is the column, so a colour is one row with its four parts in
// columns 0 to 3.
uint32_t PackRow(const ValueTable& table, uint32_t row) {
    return PackColour(table.IntCell(0, row), table.IntCell(1, row), table.IntCell(2, row),
                      table.IntCell(3, row));
}

template <size_t N>
struct ColourCache {
    std::array<uint32_t, N> colours{};
    bool built = false;

    uint32_t Get(uint32_t index, ValueTable GlobalConstantsRow::*column) {
        if (!built) {
            const GlobalConstantsRow* row = Constants();
            static const ValueTable kNone;
            const ValueTable& table = row ? row->*column : kNone;
            for (uint32_t i = 0; i < N; ++i)
                colours[i] = PackRow(table, i);
            // Set even when the constants row was missing, so colours cached that early stay until
            // ResetColourCaches clears the flag.
            built = true;
        }
        return index < N ? colours[index] : 0;
    }
};

ColourCache<6> highlightColours;
ColourCache<3> cursorColours;

float ConstantsModifier(ValueTable GlobalConstantsRow::*column, ModifierKind kind, uint32_t year) {
    const GlobalConstantsRow* row = Constants();
    if (!row)
        return 1.0f;
    return YearlyModifier(row->*column, year, kind);
}

float ConstantsModifier(ValueTable GlobalConstantsRow::*column, ModifierKind kind) {
    return ConstantsModifier(column, kind, ModifierYear());
}

uint32_t YearOf(const GameClock* clock) {
    return clock ? clock->GetCurrentYear() : kFirstYear;
}

// For example, 1000000 with multiplier 1.5 and cost modifier 1.2 gives about 1800000. The product
// is a float, so amounts above 2^24 may be rounded.
int64_t StartMoney(uint32_t difficulty, float trafficCostModifier) {
    const GlobalConstantsRow* row = Constants();
    if (!row)
        return 0;
    // A difficulty without a row has no multiplier (not the -1 of a
    // missing cell, which would start the company in debt).
    const ValueTable& multipliers = row->StartMoneyMultiplier;
    const float multiplier = difficulty < multipliers.RowCount() && multipliers.ColumnCount() > 0
                                 ? multipliers.CellOr(0, difficulty, 1.0f)
                                 : 1.0f;
    const float money = float(row->StartingMoney) * multiplier * trafficCostModifier;
    return SaturateToInt64(money);
}

} // namespace

// Parts 1, 2, 3, 4 give 0x01020304. Parts are not masked: a negative one borrows from those above
// it, so 0, 0, 1, -1 gives 0x000000FF. Unsigned arithmetic keeps the wrap-around defined.
uint32_t PackColour(int32_t a, int32_t b, int32_t c, int32_t d) {
    uint32_t packed = uint32_t(a);
    packed = packed * 256u + uint32_t(b);
    packed = packed * 256u + uint32_t(c);
    return packed * 256u + uint32_t(d);
}

uint32_t GetHighlightColor(uint32_t index) {
    return highlightColours.Get(index, &GlobalConstantsRow::HighlightColor);
}

uint32_t GetCursorColor(uint32_t index) {
    return cursorColours.Get(index, &GlobalConstantsRow::CursorColor);
}

void ResetColourCaches() {
    highlightColours.built = false;
    cursorColours.built = false;
}

int32_t GetRouteUnderConstructionColorValue(int32_t constantsRow, uint32_t row, uint32_t i) {
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(constantsRow);
    if (!constants)
        return -1;
    return constants->RouteUnderConstructionColor.IntCell(i, row);
}

// Looked up afresh on each call, unlike the cached colours. Without the constants row all four
// parts are -1, which pack to 0xFEFEFEFF.
uint32_t GetRouteUnderConstructionColor() {
    return PackColour(
        GetRouteUnderConstructionColorValue(0, 0, 0), GetRouteUnderConstructionColorValue(0, 0, 1),
        GetRouteUnderConstructionColorValue(0, 0, 2), GetRouteUnderConstructionColorValue(0, 0, 3));
}

// Rows must ascend by start year, because each row's span ends where the next one starts. With
// rows (1850, 1) and (1900, 2) in 1910, the spans are 50 and 11 years, the steps 0.50 and 0.22, so
// Cost gives 1.72 and Output 0.28.
float YearlyModifier(const ValueTable& rows, uint32_t year, ModifierKind kind) {
    const uint32_t n = rows.RowCount();
    if (n == 0)
        return 1.0f;
    float total = 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        // A missing start year reads -1, which never counts as unsigned.
        const uint32_t start = uint32_t(rows.IntCell(0, i));
        if (year < start)
            continue;
        // The start year itself counts, so a row already has one step in its first year.
        uint32_t span = year - start + 1;
        if (i + 1 < n) {
            const uint32_t nextStart = uint32_t(rows.IntCell(0, i + 1));
            // Leaves out the next row's first year, which that row counts itself.
            if (year >= nextStart)
                span = nextStart - start;
        }
        // A row without its percentage changes nothing.
        const float step = float(span) * rows.CellOr(1, i, 0.0f) / 100.0f;
        if (kind == ModifierKind::Cost)
            total += step;
        else
            total -= step;
    }
    // The limit applies to the finished sum, so a negative percentage can still offset other rows
    // before it.
    if (kind == ModifierKind::Cost)
        return total < 1.0f ? 1.0f : total;
    return total < 0.0f ? 0.0f : total;
}

float GetTrafficCostModifier() {
    return ConstantsModifier(&GlobalConstantsRow::TrafficCostModifier, ModifierKind::Cost);
}

float GetTrafficCostModifier(World& world) {
    return ConstantsModifier(&GlobalConstantsRow::TrafficCostModifier, ModifierKind::Cost,
                             ModifierYear(world));
}

float GetBridgeTunnelCostModifier() {
    return ConstantsModifier(&GlobalConstantsRow::BrigdeTunnelCostModifier, ModifierKind::Cost);
}

float GetBridgeTunnelCostModifier(World& world) {
    return ConstantsModifier(&GlobalConstantsRow::BrigdeTunnelCostModifier, ModifierKind::Cost,
                             ModifierYear(world));
}

float GetProductionOutputModifier() {
    return ConstantsModifier(&GlobalConstantsRow::ProductionOutputModifier, ModifierKind::Output);
}

float GetProductionOutputModifier(World& world) {
    return ConstantsModifier(&GlobalConstantsRow::ProductionOutputModifier, ModifierKind::Output,
                             ModifierYear(world));
}

float GetFreightPriceModifier() {
    return ConstantsModifier(&GlobalConstantsRow::FreightPriceModifiers, ModifierKind::Output);
}

float GetMissionDifficultyFreightPriceModifier() {
    const uint32_t difficulty = GetUiState().MissionDifficulty;
    // All bits set means no mission difficulty is chosen, so the table is not consulted.
    if (difficulty == 0xFFFFFFFFu)
        return 1.0f;
    // A difficulty without a row changes no price.
    const GlobalConstantsRow* row = Constants();
    if (!row)
        return 1.0f;
    return row->MissionDifficultyFreightPriceModifier.CellOr(0, difficulty, 1.0f);
}

int64_t GetStartMoneyForDifficulty(uint32_t difficulty) {
    return StartMoney(difficulty, GetTrafficCostModifier());
}

int64_t GetStartMoneyForDifficulty(World& world, uint32_t difficulty) {
    return StartMoney(difficulty, GetTrafficCostModifier(world));
}

uint32_t ModifierYear() {
    return YearOf(GetGameClock());
}

uint32_t ModifierYear(World& world) {
    return YearOf(GetGameClock(world));
}

/*
 * Answers the economy's questions about factories and products from the generated tables, which it
 * reads and does not change. A reader finds a row by its id, goes on to one column and, where that
 * column holds a grid, to one cell. A missing row gives -1, an empty text or a count of 0, so
 * callers must test the answer before calculating with it. Per-world values take another path:
 * where a function exists with and without a World, the latter passes the current world on.
 */
#include "economy/factory_types.h"

#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "economy/factory.h"
#include "world/data_text.h"
#include "world/game_settings.h"
#include "world/world.h"

namespace {

// Wraps the plain state so that it can be attached to a World; the state then belongs to that
// world and not to the process.
struct FactoryWorldPart : WorldAttachment {
    FactoryWorldState state;
};

// The column comes as a member pointer, so one lookup serves the different grid columns of the
// factory table. The result points into the row itself, not to a copy, and is null for an unknown
// type.
const ValueTable* ListOf(int32_t type, ValueTable FactoryRow::*column) {
    const FactoryRow* row = FactoryTable::Find(type);
    return row ? &(row->*column) : nullptr;
}

// Callers name the row first while CellOr takes the column first, so the two are swapped here;
// swapping them at a caller as well would read the wrong cell.
float Cell(const ValueTable* table, uint32_t row, uint32_t column) {
    return table ? table->CellOr(column, row, -1.0f) : -1.0f;
}

// A side other than 0 or 1 gives null just as an unknown layout does, and the callers turn that
// into a count of 0 or a value of -1.
const ValueTable* LayoutSide(int32_t layout, int32_t side) {
    const FactoryLayoutRow* row = FactoryLayoutTable::Find(layout);
    if (!row)
        return nullptr;
    if (side == 0)
        return &row->LayoutLeft;
    if (side == 1)
        return &row->LayoutRight;
    return nullptr;
}

} // namespace

float GetProduceProductValue(int32_t type, uint32_t row, uint32_t column) {
    return Cell(ListOf(type, &FactoryRow::ProduceProduct), row, column);
}
float GetProduceProductBaseAmount(int32_t type, uint32_t row) {
    return GetProduceProductValue(type, row, 1);
}
float GetProduceProductMaxAmount(int32_t type, uint32_t row) {
    return GetProduceProductValue(type, row, 2);
}
float GetProduceProductReserve(int32_t type, uint32_t row) {
    return GetProduceProductValue(type, row, 3);
}
float GetDifficultyProductionModifier(int32_t type, uint32_t row, uint32_t column) {
    return Cell(ListOf(type, &FactoryRow::DifficultyProductionModifier), row, column);
}
float GetSizeMultiplier(int32_t type, uint32_t row, uint32_t column) {
    return Cell(ListOf(type, &FactoryRow::SizeMultiplier), row, column);
}
// The cell is cut toward zero, so 2.9 gives 2, while the -1.0 of a missing cell stays exactly -1.
int32_t GetBuildingResource(int32_t type, uint32_t row, uint32_t column) {
    return TruncToInt(Cell(ListOf(type, &FactoryRow::BuildingResources), row, column));
}

std::string GetFactoryTypeName(int32_t type) {
    const FactoryRow* row = FactoryTable::Find(type);
    return row ? WithLineBreaks(row->Name) : std::string();
}

int32_t GetFactoryTypKind(int32_t type) {
    return FactoryTable::ColumnOr(type, &FactoryRow::FactoryTyp, -1);
}

uint32_t GetFactoryLayoutRowCount(int32_t layout, int32_t side) {
    const ValueTable* list = LayoutSide(layout, side);
    return list ? list->RowCount() : 0;
}

uint32_t GetFactoryLayoutColumnCount(int32_t layout, int32_t side) {
    const ValueTable* list = LayoutSide(layout, side);
    return list ? list->ColumnCount() : 0;
}

int32_t GetFactoryLayoutValue(int32_t layout, uint32_t row, uint32_t column) {
    const FactoryLayoutRow* r = FactoryLayoutTable::Find(layout);
    return r ? r->MapSize.IntCell(column, row) : -1;
}

int32_t GetFactoryLayoutSideValue(int32_t layout, int32_t side, uint32_t row, uint32_t column) {
    const ValueTable* list = LayoutSide(layout, side);
    return list ? list->IntCell(column, row) : -1;
}

float GetFactoryEventModifier(int32_t event, uint32_t row, uint32_t column) {
    const FactoryEventsRow* r = FactoryEventsTable::Find(event);
    return r ? r->Modifier.CellOr(column, row, -1.0f) : -1.0f;
}

float GetFactoryEventRunTime(int32_t event, uint32_t row, uint32_t column) {
    const FactoryEventsRow* r = FactoryEventsTable::Find(event);
    return r ? r->RunTime.CellOr(column, row, -1.0f) : -1.0f;
}

std::string GetProductName(int32_t product) {
    const ProductRow* row = ProductTable::Find(product);
    return row ? WithLineBreaks(row->Name) : std::string();
}
int32_t GetProductResourceNeeded(int32_t product) {
    return ProductTable::ColumnOr(product, &ProductRow::ResourceNeeded, -1);
}
int32_t GetProductMinimumInhabitants(int32_t product) {
    return ProductTable::ColumnOr(product, &ProductRow::MinimumInhabitants, -1);
}
// Zero and negative entries are folded into the answer for a missing row: a stored -1 gives 0
// here, unlike in the neighbouring product readers.
int32_t GetProductInhabitantsPerUnit(int32_t product) {
    const ProductRow* row = ProductTable::Find(product);
    return row && row->InhabitantsPerUnit > 0 ? row->InhabitantsPerUnit : 0;
}
int32_t GetProductGrowthMonthLength(int32_t product) {
    return ProductTable::ColumnOr(product, &ProductRow::GrowthMonthLength, -1);
}
int32_t GetProductGrowthStartMonth(int32_t product) {
    return ProductTable::ColumnOr(product, &ProductRow::GrowthStartMonth, -1);
}

std::string GetFactoryTooltipText(int32_t row) {
    const ToolTip_FactoryRow* r = ToolTip_FactoryTable::Find(row);
    return r ? WithLineBreaks(r->Text) : std::string();
}

std::string GetTownTooltipText(int32_t row) {
    const ToolTip_TownRow* r = ToolTip_TownTable::Find(row);
    return r ? WithLineBreaks(r->Text) : std::string();
}

// Fills in one pass and stops at the first conversion it cannot serve. For example "%s: %s" with
// the single argument "A" fails at the second "%s" and gives "%s: %s A".
std::string FillTextRow(const std::string& row, const std::vector<std::string>& args) {
    std::string out;
    size_t used = 0;
    bool usable = true;
    for (size_t i = 0; i < row.size() && usable; ++i) {
        if (row[i] != '%') {
            out += row[i];
            continue;
        }
        // A '%' at the very end of the row has no next character; the '\0' matches neither case
        // below and so makes the row unusable.
        const char next = i + 1 < row.size() ? row[i + 1] : '\0';
        if (next == '%') {
            out += '%';
        } else if (next == 's' && used < args.size()) {
            out += args[used++];
        } else {
            usable = false;
        }
        // Steps over the character after the '%', which would otherwise be copied as text or read
        // as a new conversion.
        ++i;
    }
    if (usable && used == args.size())
        return out;
    // The partly filled text is dropped and the raw row taken instead. An empty row gets no
    // leading space: with "A" and "B" it gives "A B".
    out = row;
    for (const std::string& arg : args)
        out += (out.empty() ? "" : " ") + arg;
    return out;
}

std::vector<std::string> GetFactoryNameEndings() {
    std::vector<std::string> endings;
    // Stopping at the first gap keeps list and table in step: entry i comes from row
    // kFactoryNameEndingRow + i.
    for (int32_t r = kFactoryNameEndingRow; r < ToolTip_FactoryTable::RowCount(); ++r) {
        const ToolTip_FactoryRow* row = ToolTip_FactoryTable::Find(r);
        if (!row || row->Text.empty())
            break;
        endings.push_back(row->Text);
    }
    return endings;
}

uint32_t GetFactoryCountOfType(int32_t type) {
    return GetFactoryCountOfType(CurrentWorld(), type);
}

// Walks the world's factories anew on each call, so calling it for every factory costs the square
// of their number.
uint32_t GetFactoryCountOfType(World& world, int32_t type) {
    uint32_t count = 0;
    for (const Factory* factory : AllFactories(world))
        count += factory->GetTypeIndex() == type ? 1 : 0;
    return count;
}

FactoryWorldState& GetFactoryWorldState() {
    return GetFactoryWorldState(CurrentWorld());
}

// The reference leads into the world's own attachment, so what a caller writes through it changes
// that world's state.
FactoryWorldState& GetFactoryWorldState(World& world) {
    return world.Attached<FactoryWorldPart>().state;
}

int32_t GetFactoryDifficulty() {
    return GetFactoryDifficulty(CurrentWorld());
}

// The level lives in the world's uiState and not in the attached factory state, so a const World
// is enough to read it.
int32_t GetFactoryDifficulty(const World& world) {
    return int32_t(world.uiState.Difficulty);
}

void SetFactoryDifficulty(int32_t level) {
    GetUiState().Difficulty = uint32_t(level);
}

/*
 * Decides whether the applied tables and two text files fit together before a game relies on them.
 * The run goes from the money values in the database to the station layouts and then to the town
 * plan rules, and the first failure ends it with its reason in fault. Each text is parsed first
 * and then compared with the table that names entries of it, so a file that parses well but lacks
 * some entries is refused too. The tables must already be applied, because the checks read them
 * without loading them.
 */
#include "economy/game_data_check.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/town_tables.h"
#include "economy/city_config.h"
#include "platform/file.h"
#include "transport/station_layout.h"
#include "world/world_warnings.h"

#include <cstdio>
#include <vector>

namespace {

// Returning false from here lets a check fail in a single return statement. The checks leave fault
// untouched on success, so its text has a meaning after a false result alone.
bool Refuse(std::string& fault, std::string why) {
    fault = std::move(why);
    return false;
}

} // namespace

bool CheckStationLayoutText(std::string_view text, const std::string& path, std::string& fault) {
    std::vector<std::string> problems;
    StationLayouts layouts;
    // Taking front() needs at least one entry, so Read must add a problem whenever it returns
    // something other than 0.
    if (layouts.Read(text, path, &problems) != 0)
        return Refuse(fault, problems.front() + " (the station layouts are damaged)");
    // The kind is the table's row number, while LayoutIndex is the number looked up in the file. A
    // kind 4 that names layout 9 is refused if the file ends after layout 8; kinds without a row
    // are skipped.
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (row && !layouts.Get(row->LayoutIndex))
            return Refuse(fault, path + ": no layout " + std::to_string(row->LayoutIndex) +
                                     " for station kind " + std::to_string(kind) +
                                     " (the file is cut short?)");
    }
    return true;
}

bool CheckTownPlanText(std::string_view text, const std::string& path, std::string& fault) {
    // The set lookups below take an index and no handle to this text, so the parse has to come
    // before them.
    if (const LoadResult parsed = ParseCityConfig(text, path); !parsed)
        return Refuse(fault, parsed.Reason() + " (the town plan rules are damaged)");
    for (int32_t style = 0; style < CityStyleTable::RowCount(); ++style) {
        const CityStyleRow* row = CityStyleTable::Find(style);
        if (!row)
            continue;
        const int32_t blocks = row->BlockSizeDistributionSet, buildings = row->BuildingDistributionSet;
        // The range is tested before the cast, since -1 as uint32_t would become 4294967295. The
        // order of the conditions keeps such an index away from GetBlockSizeSet.
        if (blocks < 0 || blocks >= int32_t(kCityConfigSets) ||
            GetBlockSizeSet(uint32_t(blocks), false).count == 0)
            return Refuse(fault, path + ": no block-size set " + std::to_string(blocks) + " for town style " +
                                     std::to_string(style) + " (the file is cut short?)");
        // A negative index is replaced by an empty set and so fails the comparison below. The
        // conditional may yield a temporary, which the const reference keeps alive to the end of
        // the loop's pass.
        const BuildingSizeSet& set =
            buildings < 0 ? BuildingSizeSet{} : GetBuildingSizeSet(uint32_t(buildings));
        if (set == BuildingSizeSet{})
            return Refuse(fault, path + ": no building-size set " + std::to_string(buildings) +
                                     " for town style " + std::to_string(style) +
                                     " (the file is cut short?)");
    }
    return true;
}

// Stops at the first value out of bounds. Missing tables, columns and cells are passed over, so
// this judges the values present and not whether the database is complete.
bool CheckMoneyValues(const Database& database, std::string& fault) {
    // Prices and costs: none is below 0, none so large that a few of them
    // would bring a company near the end of its money's range.
    struct Bound {
        const char* table;
        const char* column;
        double most;
    };
    static constexpr double kPrice = 1e9, kRunningCost = 1e6;
    // The names are looked up as strings and must match the database letter for letter: one that
    // matches nothing is skipped without a fault, and its column goes unchecked.
    static constexpr Bound kBounds[] = {
        {"Vehicle", "PurchasePrice", kPrice},
        {"Vehicle", "TravellingCostPerSquare", kRunningCost},
        {"Vehicle", "RepairCostPerPercentage", kRunningCost},
        {"Station", "PurchasePrice", kPrice},
        {"Station", "BaseCosts", kRunningCost},
        {"Station", "DemolitionCost", kPrice},
        {"StationExtention", "Price", kPrice},
        {"StationExtention", "BaseCosts", kRunningCost},
        {"StationExtention", "DemolitionCost", kPrice},
        {"RouteBuilder", "ConstructionCost", kPrice},
        {"RouteBuilder", "DemolitionCost", kPrice},
        {"Signal", "Price", kPrice},
        {"Signal", "DemolitionCost", kPrice},
        {"StoragePlace", "Price", kPrice},
        {"StoragePlace", "DemolitionCosts", kPrice},
        {"WaterTower", "Price", kPrice},
        {"WaterTower", "BaseCosts", kRunningCost},
        {"WaterTower", "DemolistionCosts", kPrice},
        {"Headquarter", "Price", kPrice},
        {"Headquarter", "BaseCosts", kRunningCost},
        {"Factory", "Price", kPrice},
        {"Factory", "DemolitionCost", kPrice},
        {"Product", "FreightPrice", kRunningCost},
        {"SpecialBuildingTown", "Price", kPrice},
    };
    for (const Bound& bound : kBounds) {
        const DatabaseTable* table = database.FindTable(bound.table);
        if (!table)
            continue;
        auto column = table->columns.find(bound.column);
        if (column == table->columns.end())
            continue;
        for (int32_t row : table->rows) {
            const DatabaseCell* cell = column->second.FindCell(row);
            if (!cell)
                continue;
            std::vector<float> values;
            // A cell holds either one number or a whole grid, and both are brought into one list
            // so that the same test covers them. A single-value cell without a value leaves the
            // list empty and passes.
            if (StorageOf(cell->Type()) == CellStorage::Value && cell->HasValue())
                values.push_back(cell->Value());
            else if (StorageOf(cell->Type()) == CellStorage::Table)
                values.assign(cell->Table().Cells().begin(), cell->Table().Cells().end());
            for (float value : values) {
                // Written as the condition to pass, so that a not-a-number, which fails every
                // comparison, is refused. Both ends are allowed: 0 and exactly 1e9 pass as a
                // price, -1 does not.
                if (value >= 0.0f && double(value) <= bound.most)
                    continue;
                char shown[32];
                std::snprintf(shown, sizeof shown, "%g", double(value));
                // The bound is turned into an integer to be shown without decimals, as in "-5 is
                // outside 0 to 1000000000".
                return Refuse(fault, std::string("table ") + bound.table + " row " + std::to_string(row) +
                                         " column " + bound.column + ": " + shown + " is outside 0 to " +
                                         std::to_string(int64_t(bound.most)));
            }
        }
    }
    return true;
}

bool CheckGameDataFiles(const std::string& baseFolder, std::string& fault) {
    if (!CheckMoneyValues(GetDatabase(), fault)) {
        // CheckMoneyValues knows the table but no path, so the file's name is put in front of its
        // reason here.
        fault = baseFolder + "/config/MDConfig.gen: " + fault;
        return false;
    }
    const std::string layouts = baseFolder + "/" + std::string(kStationConfigPath);
    const std::string rules = baseFolder + "/config/city_config.txt";
    std::string text, error;
    if (!plat::ReadWholeFile(layouts, text, kMaxDatabaseFileSize, &error))
        return Refuse(fault, layouts + ": the station layouts cannot be read: " + error);
    // Both files are read into the same text, so the layouts must be fully checked before the
    // second read replaces them.
    if (!CheckStationLayoutText(text, layouts, fault))
        return false;
    if (!plat::ReadWholeFile(rules, text, kMaxDatabaseFileSize, &error))
        return Refuse(fault, rules + ": the town plan rules cannot be read: " + error);
    return CheckTownPlanText(text, rules, fault);
}

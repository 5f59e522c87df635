#include "economy/game_data_check.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/town_tables.h"
#include "economy/city_config.h"
#include "platform/file.h"
#include "transport/station_layout.h"
#include "transport/transport_log.h"
#include "world/world_warnings.h"

namespace {

bool Refuse(std::string& fault, std::string why) {
    fault = std::move(why);
    return false;
}

} // namespace

bool CheckStationLayoutText(std::string_view text, const std::string& path, std::string& fault) {
    std::string first;
    TransportWarningSink previous = SetTransportWarningSink([&first](const std::string& line) {
        if (first.empty())
            first = line;
    });
    StationLayouts layouts;
    const uint32_t faults = layouts.Read(text, path);
    SetTransportWarningSink(previous);
    if (faults != 0)
        return Refuse(fault, first + " (the station layouts are damaged)");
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
    const uint32_t warnings = WorldWarningCount();
    const bool clean = ParseCityConfig(text, path);
    if (!clean || WorldWarningCount() != warnings)
        return Refuse(fault, LastWorldWarning() + " (the town plan rules are damaged)");
    for (int32_t style = 0; style < CityStyleTable::RowCount(); ++style) {
        const CityStyleRow* row = CityStyleTable::Find(style);
        if (!row)
            continue;
        const int32_t blocks = row->BlockSizeDistributionSet, buildings = row->BuildingDistributionSet;
        if (blocks < 0 || blocks >= int32_t(kCityConfigSets) ||
            GetBlockSizeSet(uint32_t(blocks), false).count == 0)
            return Refuse(fault, path + ": no block-size set " + std::to_string(blocks) + " for town style " +
                                     std::to_string(style) + " (the file is cut short?)");
        const BuildingSizeSet& set =
            buildings < 0 ? BuildingSizeSet{} : GetBuildingSizeSet(uint32_t(buildings));
        if (set == BuildingSizeSet{})
            return Refuse(fault, path + ": no building-size set " + std::to_string(buildings) +
                                     " for town style " + std::to_string(style) +
                                     " (the file is cut short?)");
    }
    return true;
}

bool CheckLayoutAndTownFiles(const std::string& baseFolder, std::string& fault) {
    const std::string layouts = baseFolder + "/" + std::string(kStationConfigPath);
    const std::string rules = baseFolder + "/config/city_config.txt";
    std::string text, error;
    if (!plat::ReadWholeFile(layouts, text, kMaxDatabaseFileSize, &error))
        return Refuse(fault, layouts + ": the station layouts cannot be read: " + error);
    if (!CheckStationLayoutText(text, layouts, fault))
        return false;
    if (!plat::ReadWholeFile(rules, text, kMaxDatabaseFileSize, &error))
        return Refuse(fault, rules + ": the town plan rules cannot be read: " + error);
    return CheckTownPlanText(text, rules, fault);
}

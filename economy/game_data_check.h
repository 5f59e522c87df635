// The check of the game data files beside the database: the station
// layouts and the town plan rules must be whole and hold what the tables
// name, or the game does not start on them.
#pragma once

#include <string>
#include <string_view>

// Checks "station_config.txt" and "config/city_config.txt" under the base
// folder against the applied tables (a station kind without its layout, a
// town style without its sets: the file was cut). False with the reason,
// naming the file, in fault.
bool CheckLayoutAndTownFiles(const std::string& baseFolder, std::string& fault);

// The same for one file's text, named by path in the fault: read without a
// fault, and a layout for every kind of the Station table; read without a
// fault, and every set that a town style names present.
bool CheckStationLayoutText(std::string_view text, const std::string& path, std::string& fault);
bool CheckTownPlanText(std::string_view text, const std::string& path, std::string& fault);

// The check of the game data files beside the database: the station
// layouts and the town plan rules must be whole and hold what the tables
// name, or the game does not start on them.
#pragma once

class Database;

#include <string>
#include <string_view>

// Checks the prices and costs of the applied database (CheckMoneyValues),
// then "station_config.txt" and "config/city_config.txt" under the base
// folder against the applied tables (a station kind without its layout, a
// town style without its sets: the file was cut). False with the reason,
// naming the file, in fault.
bool CheckGameDataFiles(const std::string& baseFolder, std::string& fault);

// The same for one file's text, named by path in the fault: read without a
// fault, and a layout for every kind of the Station table; read without a
// fault, and every set that a town style names present.
bool CheckStationLayoutText(std::string_view text, const std::string& path, std::string& fault);
bool CheckTownPlanText(std::string_view text, const std::string& path, std::string& fault);

// The prices and costs of the database's tables lie between 0 and a bound
// that keeps sums of them far from the end of the money's range; false
// with the table, row, column and value in fault.
bool CheckMoneyValues(const Database& database, std::string& fault);

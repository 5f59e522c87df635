// Reading a database text file for mdtool's commands, its failure said in
// one line.
#pragma once

#include <string>

class Database;

namespace mdtool {

// Reads a database file into db; on failure, reports the reason in one line
// and returns false.
bool ReadDatabaseInto(Database& db, const std::string& path);

} // namespace mdtool

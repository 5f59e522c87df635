// Argument helpers of mdtool's commands that read a world: the default
// game database, the "--db FILE" option and whole decimal numbers.
#pragma once

#include "tools/mdtool/command.h"

#include <cstdint>
#include <string>

namespace mdtool {

inline constexpr const char* kDefaultDatabase = "gamedata/config/MDConfig.gen";

// Pulls "--db FILE" out of the arguments: FILE, or the default database.
std::string TakeDatabaseOption(Args& args);

// A decimal number that fits 32 bits, the whole text.
bool ParseU32(const std::string& text, uint32_t& out);

} // namespace mdtool

// A world file or section that cannot be used: the reason goes back to the
// loader's caller in its result, and a line to the debug log.
#pragma once

#include "data/load_result.h"

#include <string>

// Refused with the reason, after the debug log's line "world: <reason>".
LoadResult RefuseWorldFile(std::string reason);

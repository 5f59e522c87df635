/*
 * Logs a refusal's reason before moving it into the returned LoadResult.
 */
#include "world/world_refusal.h"

#include "files/debug_log.h"

#include <utility>

LoadResult RefuseWorldFile(std::string reason) {
    GetDebugLog().Printf(1, "world: %s\n", reason.c_str());
    return LoadResult::Refused(std::move(reason));
}

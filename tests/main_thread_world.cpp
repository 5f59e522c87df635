// The benchmarks and fuzz targets run on the main thread, on one world bound
// to it for the whole run (as a game binds its own); those that make their
// own world or game bind that one over it. Never destroyed: objects left in
// it at exit would otherwise die after what their destructors touch.
#include "world/world.h"

namespace {

// Kept reachable, so that the leak check does not count them.
[[maybe_unused]] World* const kMainThreadWorld = new World();
[[maybe_unused]] WorldHold* const kMainThreadHold = new WorldHold(*kMainThreadWorld);

} // namespace

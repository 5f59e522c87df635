// The benchmarks and fuzz targets run on the main thread, on one world bound
// to it for the whole run (as a game binds its own); those that make their
// own world or game bind that one over it. Never destroyed: objects left in
// it at exit would otherwise die after what their destructors touch.
#include "world/world.h"

namespace {

const bool kMainThreadWorldBound = [] {
    new WorldHold(*new World());
    return true;
}();

} // namespace

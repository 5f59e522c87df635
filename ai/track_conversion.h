// How a computer company brings the track of one of its lines to another
// kind when a better vehicle needs it (an electric engine needs an overhead
// line). The construction layer plans and posts the work; it installs the
// hook, and without it the companies keep to vehicles their track carries.
#pragma once

#include <cstdint>
#include <functional>

class GameCommand;
class World;
class WaypointList;

struct TrackConversionRequest {
    uint8_t player = 0;
    // The line's route along its existing track.
    const WaypointList* route = nullptr;
    // The route builder row the track is to become.
    uint32_t row = 0;
    // The company's money, and what it already plans to spend besides.
    int64_t money = 0;
    int64_t planned = 0;
    // Hands a command to the game under the company's id.
    std::function<void(const GameCommand&)> post;
};

enum class TrackConversionOutcome : uint8_t {
    // The track is of the row already.
    Nothing,
    // The work was posted and will be paid for as it is built.
    Committed,
    // The work and what was planned besides are more than the money.
    TooDear,
    // The route cannot be converted (missing track, a span without a
    // span row of the target way).
    Impossible,
};

struct TrackConversionResult {
    TrackConversionOutcome outcome = TrackConversionOutcome::Impossible;
    int64_t cost = 0;
};

using TrackConversionHook = std::function<TrackConversionResult(const TrackConversionRequest&)>;
TrackConversionHook& TrackConversionForComputers();
TrackConversionHook& TrackConversionForComputers(World& world);

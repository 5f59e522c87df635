// The map generator's factory pass: chains of factories of related types
// (the factory lines of the region) placed at random sites within the
// line's distances and built by posted commands.
#include "data/generated/economy_tables.h"
#include "data/generated/terrain_tables.h"
#include "world/game_clock.h"
#include "world/map_generator.h"
#include "world/map_generator_services.h"
#include "world/random_streams.h"
#include "world/world.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <cmath>

namespace {

// Clears the old factories, works out how many lines the map gets, draws the line types and then
// builds up one line at a time as a list of requests. A line is posted only once each of its
// members that this year allows has found a site; otherwise the list is dropped and a new line is
// drawn. Types, sizes and sites come from the world's runtimeRandom, so adding, removing or
// reordering a draw changes the result for the same seed.
uint32_t GeneratorYear(World& world) {
    const GameClock* clock = GetGameClock(world);
    return clock ? clock->GetCurrentYear() : kFirstYear;
}

// The root is cut to whole tiles: (0,0) to (2,2) is 2.83 and gives 2, so a maximum distance of 2
// still accepts it.
int32_t Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    float dx = float(x0 - x1), dy = float(y0 - y1);
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

// A further member of a line is drawn within the line's reach of the one
// placed last when fewer than one in this many sites drawn over the whole
// map would lie there.
constexpr uint64_t kNearDrawRatio = 50;

// The rows of FactoryLines this game draws its lines from.
std::vector<int32_t> ChooseLines(World& world, uint32_t regionCode, int32_t lineTypes) {
    // The region code is a bit mask, so one row can serve several regions. Rows are drawn without
    // being put back: with 5 eligible and 3 wanted, three different rows come out. When fewer are
    // eligible than wanted, all of them are returned. Only rows that Find knows get in, which lets
    // the caller dereference Find untested.
    std::vector<int32_t> eligible, chosen;
    for (int32_t row = 0; row < FactoryLinesTable::RowCount(); ++row) {
        const FactoryLinesRow* line = FactoryLinesTable::Find(row);
        if (line && (uint32_t(line->RegionCode) & regionCode) != 0)
            eligible.push_back(row);
    }
    for (int32_t i = 0; i < lineTypes; ++i) {
        if (eligible.empty())
            continue;
        uint32_t k = world.runtimeRandom.Next() % uint32_t(eligible.size());
        chosen.push_back(eligible[k]);
        eligible.erase(eligible.begin() + k);
    }
    return chosen;
}

} // namespace

void PlaceFactoryLines(World& world, const MapGeneratorSettings& s, const MapGeneratorProgress& progress) {
    MapGeneratorServices& hooks = world.generatorServices;
    if (hooks.deleteFactories)
        hooks.deleteFactories();

    const EditorRow* editor = EditorTable::Find(0);
    const int32_t linesPerWidth = editor ? editor->NrOfFactoryLines : 0;
    uint32_t lines = 0;
    // Multiplied in 64 bits before the division, which rounds down: width 512, 10 lines and
    // density 100 give 10; width 256 with 1 line and density 100 gives 0.
    if (linesPerWidth > 0 && s.FactoryDensity > 0)
        lines = uint32_t(uint64_t(s.MapWidth) * uint64_t(linesPerWidth) * uint64_t(s.FactoryDensity) / 51200);
    std::vector<int32_t> chosen = ChooseLines(world, s.RegionCode, editor ? editor->NrOfFactoryLineTypes : 0);
    if (progress)
        progress(2, 0.0f, float(lines));
    // Past this point the list size and both map sides serve as divisors of random draws, so none
    // may be zero.
    if (lines == 0 || chosen.empty() || s.MapWidth == 0 || s.MapHeight == 0) {
        WorldWarning("map generator: no factory lines (%u wanted, %zu line types for region %u)", lines,
                     chosen.size(), s.RegionCode);
        return;
    }
    if (!hooks.canPlaceFactory || !hooks.postBuildFactory) {
        WorldWarning("map generator: no factories can be built in this build");
        return;
    }

    const int32_t retries = editor ? editor->NrOfRetriesPerLine : 0;
    const int32_t sizeStep1 = editor ? editor->FactorySizeProbability.IntCell(0, 0) : -1;
    const int32_t sizeStep2 = editor ? editor->FactorySizeProbability.IntCell(0, 1) : -1;
    const uint32_t year = GeneratorYear(world);
    uint32_t placedLines = 0;
    std::vector<FactoryRequest> placed;
    // Counts lines given up in a row, since a completed line sets it back to 0.
    for (int32_t tries = 0; tries < retries;) {
        const FactoryLinesRow& line =
            *FactoryLinesTable::Find(chosen[world.runtimeRandom.Next() % uint32_t(chosen.size())]);
        placed.clear();
        const uint32_t members = line.Members.RowCount();
        bool givenUp = false;
        for (uint32_t i = 0; i < members && !givenUp; ++i) {
            const int32_t type = line.Members.IntCell(0, i);
            const FactoryRow* factory = FactoryTable::Find(type);
            // A skipped member doesn't end the line; the next one is measured from the last member
            // placed.
            if (!factory || factory->StartingYear > int64_t(year))
                continue;
            FactoryRequest request;
            request.type = type;
            request.orientation = int32_t(world.runtimeRandom.Next() % 2);
            // With steps 60 and 90, r from 0 to 60 gives size 0, 61 to 90 size 1 and 91 to 99 size
            // 2.
            int32_t r = int32_t(world.runtimeRandom.Next() % 100);
            request.size = 0;
            if (r > sizeStep1)
                request.size = 1;
            if (r > sizeStep2)
                request.size = 2;
            // -2 marks the last member, because factoryOfTypeWithin reads -1 as any type.
            const int32_t nextType = i + 1 < members ? line.Members.IntCell(0, i + 1) : -2;
            // Each continue below rejects the site and uses up one attempt.
            for (int32_t attempt = 1;; ++attempt) {
                if (attempt > retries) {
                    givenUp = true;
                    break;
                }
                const int32_t reach =
                    std::clamp(line.MaximumDistance, int32_t(0), int32_t(std::max(s.MapWidth, s.MapHeight)));
                const uint64_t span = uint64_t(2 * reach + 1);
                // With a reach of 10 the span is 21, and 21 * 21 * 50 = 22050: a 128 x 128 map
                // (16384 tiles) is drawn over whole, a 256 x 256 map (65536) near the last member.
                if (placed.empty() || span * span * kNearDrawRatio >= uint64_t(s.MapWidth) * s.MapHeight) {
                    request.x = int32_t(world.runtimeRandom.Next() % s.MapWidth);
                    request.y = int32_t(world.runtimeRandom.Next() % s.MapHeight);
                } else {
                    // On a large map hardly a site drawn over the whole map
                    // lies within the line's reach of the member placed
                    // last, and hardly a line would be completed: a further
                    // member is drawn within that reach instead.
                    const FactoryRequest& last = placed.back();
                    // The offset runs from -reach to +reach; sites off the map are rejected, not
                    // moved to its edge.
                    request.x = last.x - reach + int32_t(world.runtimeRandom.Next() % span);
                    request.y = last.y - reach + int32_t(world.runtimeRandom.Next() % span);
                    if (request.x < 0 || request.y < 0 || request.x >= int32_t(s.MapWidth) ||
                        request.y >= int32_t(s.MapHeight))
                        continue;
                }
                if (hooks.factoryPlacingTest &&
                    !hooks.factoryPlacingTest(request.x, request.y, factory->PlacingTyp))
                    continue;
                if (hooks.factoryFarEnoughFromTown &&
                    !hooks.factoryFarEnoughFromTown(request.x, request.y, type))
                    continue;
                if (!placed.empty()) {
                    const FactoryRequest& last = placed.back();
                    // Still needed after a near draw, as that covers a square: at reach 10 its
                    // corner lies 14 tiles away.
                    int32_t d = Distance(request.x, request.y, last.x, last.y);
                    if (d < line.MinimumDistance || d > line.MaximumDistance)
                        continue;
                    if (hooks.factoryOfTypeWithin &&
                        hooks.factoryOfTypeWithin(request.x, request.y, type, line.MinimumDistance))
                        continue;
                }
                if (nextType != -2 && hooks.factoryOfTypeWithin &&
                    hooks.factoryOfTypeWithin(request.x, request.y, nextType, line.MinimumDistance))
                    continue;
                // Asked while the line's earlier members are still only requests, not yet posted.
                if (!hooks.canPlaceFactory(request))
                    continue;
                placed.push_back(request);
                break;
            }
        }
        if (givenUp) {
            ++tries;
            continue;
        }
        for (const FactoryRequest& request : placed)
            hooks.postBuildFactory(request);
        ++placedLines;
        if (progress)
            progress(2, float(placedLines) / float(lines) * 1000.0f, 1000.0f);
        if (placedLines >= lines)
            break;
        tries = 0;
    }
}

// mdtool map: a generated world saved as a game, and a small top-down
// picture of a saved game's map.
#include "tools/mdtool/command.h"

#include "app/command_line.h"
#include "tools/mdtool/png_encode.h"
#include "tools/mdtool/tool_game.h"

#include "data/generated/terrain_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "economy/town_services.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "view/view_sections.h"
#include "world/game_settings.h"
#include "world/living_building.h"
#include "world/map_generator.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace mdtool {
namespace {

// Builds a world from command line options and saves it as a game, or draws the map of a saved
// game as a PNG. RunMap looks at the first word and passes the whole argument list on. Generate
// collects options, checks them, starts a game from the seed, generates into it, saves, and only
// then prints a summary. Picture loads a save and asks TileColour for the colour and rank of each
// tile; the highest rank in a block of tiles gives the pixel. Both set InstallPath() before they
// load data, and both stop at the first step that fails.
constexpr const char* kMapUsage =
    "map generate --size N --seed S [--region 1|2|4] [--climate 1|2] [--towns PCT] [--factories PCT] "
    "[--water PCT] [--mountains PCT] [--fertile PCT] [--overlap PCT] [--no-overlap] [--year Y] "
    "[--data FOLDER] --out FILE | map png FILE OUT.png [--data FOLDER]";
// Upper bound for either side of the picture in pixels; Picture derives its scale from it.
constexpr uint32_t kMaxPictureSide = 1024;

// Accepts the text only if the number uses it up: "12" passes, "12x" stops at the x and fails, and
// an empty text fails as well. The end pointer must be compared, since from_chars alone reports
// success for "12x".
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int Generate(const Args& args) {
    NewWorldOptions options;
    MapGeneratorSettings& s = options.settings;
    std::string out;
    // Records that --size was given, so a width preset in the settings cannot pass for the user's
    // choice.
    bool sized = false;
    // --seed and --data as the game reads them.
    CommandLine shared;
    // Starts at 1 because args[0] is still the word "generate".
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string refused;
        if (TakeSharedOption(args, i, {"--seed", "--data"}, shared, refused))
            continue;
        // A filled refused text ends the command; an empty one means the option was not a shared
        // one and goes on to the checks below.
        if (!refused.empty())
            return Fail(refused);
        // Takes no value, so it has to be handled before the test that demands a following
        // argument.
        if (a == "--no-overlap") {
            s.OverlapIslands = 0;
            continue;
        }
        if (i + 1 >= args.size())
            return Usage(kMapUsage);
        // Steps onto the value here; the loop's own increment then moves to the next option.
        const std::string& v = args[++i];
        bool ok = true;
        int32_t percent = 0;
        // One number sets both sides, so the map is square. Range and evenness are checked after
        // the loop.
        if (a == "--size") {
            ok = ParseNumber(v, s.MapWidth);
            s.MapHeight = s.MapWidth;
            sized = true;
        } else if (a == "--region") {
            ok =
                ParseNumber(v, s.RegionCode) && (s.RegionCode == 1 || s.RegionCode == 2 || s.RegionCode == 4);
        } else if (a == "--climate") {
            ok = ParseNumber(v, s.Climate) && (s.Climate == 1 || s.Climate == 2);
        } else if (a == "--towns") {
            ok = ParseNumber(v, s.TownDensity) && s.TownDensity >= 0 && s.TownDensity <= 200;
        } else if (a == "--factories") {
            ok = ParseNumber(v, s.FactoryDensity) && s.FactoryDensity >= 0 && s.FactoryDensity <= 200;
        } else if (a == "--water") {
            // The option counts water but the setting counts land: --water 30 stores 70. The
            // limits 10 to 100 give a land target of 90 down to 0.
            ok = ParseNumber(v, percent) && percent >= 10 && percent <= 100;
            s.TargetLandCoverage = 100 - percent;
        } else if (a == "--mountains") {
            ok = ParseNumber(v, s.MountainIslandShare) && s.MountainIslandShare >= 0 &&
                 s.MountainIslandShare <= 100;
        } else if (a == "--fertile") {
            ok = ParseNumber(v, s.FertileIslandShare) && s.FertileIslandShare >= 0 &&
                 s.FertileIslandShare <= 100;
        } else if (a == "--overlap") {
            ok = ParseNumber(v, s.MaxIslandOverlap) && s.MaxIslandOverlap >= 0 && s.MaxIslandOverlap <= 100;
        } else if (a == "--year") {
            ok = ParseNumber(v, options.startYear) && options.startYear >= 1850 && options.startYear <= 2100;
        } else if (a == "--out") {
            out = v;
        } else {
            return Usage(kMapUsage);
        }
        if (!ok)
            return Fail(a + " " + v + ": not a usable value");
    }
    // Size, seed and output file have no default here; leaving one out prints the usage.
    if (!sized || !shared.seeded || out.empty())
        return Usage(kMapUsage);
    options.seed = shared.seed;
    const std::string& data = shared.shell.data;
    if (s.MapWidth < 2 || s.MapWidth > kMaxMapSize || s.MapWidth % 2)
        return Fail("--size takes an even number from 2 to " + std::to_string(kMaxMapSize));

    InstallPath() = data;
    ToolGame tool;
    if (!LoadToolGameData(data))
        return 1;
    if (!StartToolGame(tool.game, options.seed))
        return 1;
    MapGeneratorCounters counters;
    // Fills the world of the started game and the counters for the summary. SaveGame follows only
    // on success, so a failed generation writes no save.
    if (!GenerateNewWorld(tool.game, options, {}, &counters))
        return Fail("the map cannot be generated");
    if (!SaveGame(tool.game, out))
        return Fail(out + ": the game cannot be saved");

    World& world = tool.game.GetWorld();
    uint32_t towns = 0;
    // City numbers run from 1 up to and including the count, and a number may have no city, so
    // only non-null results are counted.
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        towns += GetCity(world, i) ? 1 : 0;
    std::vector<MapObject*> factories;
    GetMapObjects(world, factories, kSelectCategory | kSelectSubtype, kCategoryBuilding, kFactorySubtype, 0);
    // Land share of all tiles: 1024 land tiles on a 64 x 64 map print as 25.0 %. The sides are
    // multiplied as doubles, which keeps the product clear of integer overflow.
    std::printf(
        "map %u x %u, %u islands in %u cycles, land %.1f %%, %u towns, %zu factories (with town centres)\n",
        s.MapWidth, s.MapHeight, counters.islandsPlaced, counters.cycles,
        double(counters.placedLand) * 100.0 / (double(s.MapWidth) * s.MapHeight), towns, factories.size());
    std::printf("saved to %s\n", out.c_str());
    return 0;
}

// Colours of the picture, ARGB.
constexpr uint32_t kWaterColour = 0xFF2B5C9Eu;
constexpr uint32_t kLandColour = 0xFF6E9B4Au;
constexpr uint32_t kRockColour = 0xFF8C8C84u;
constexpr uint32_t kTreeColour = 0xFF3C6B2Eu;
constexpr uint32_t kRoadColour = 0xFF505050u;
constexpr uint32_t kTrackColour = 0xFF1E1E1Eu;
constexpr uint32_t kHouseColour = 0xFFD0623Au;
constexpr uint32_t kFactoryColour = 0xFF9B3FB5u;
constexpr uint32_t kMountainColour = 0xFF7A5A3Cu;
constexpr uint32_t kBuildingColour = 0xFFB0B0B0u;
// TileColour does not return this one; Picture paints it over the finished pixels.
constexpr uint32_t kTownCentreColour = 0xFFFFFFFFu;

// What a tile shows and how much it matters when tiles share a pixel.
uint32_t TileColour(World& world, uint32_t x, uint32_t y, int32_t& priority) {
    const WorldMap& map = world.Map();
    // Water and plain ground keep 0, so anything ranked higher in the same block hides them.
    priority = 0;
    uint32_t kind = map.GetCellKind(x, y);
    if (kind == kCellFootprint) {
        const MapObject* object = BuildingFromId(world, map.GetBuildingAt(x, y));
        // A null object fails all three casts and ends as a plain building of rank 3.
        if (dynamic_cast<const Factory*>(object)) {
            priority = 5;
            return kFactoryColour;
        }
        if (dynamic_cast<const LivingBuilding*>(object)) {
            priority = 4;
            return kHouseColour;
        }
        // Ranked below roads and tracks, so a route past a mountain stays visible when the two
        // share a pixel.
        if (dynamic_cast<const Mountain*>(object)) {
            priority = 2;
            return kMountainColour;
        }
        priority = 3;
        return kBuildingColour;
    }
    // A tile with both road and track shows the track. A route cell with neither falls through to
    // the terrain tests.
    if (kind == kCellRoute && (map.HasRoad(x, y) || map.HasTrack(x, y))) {
        priority = 3;
        return map.HasTrack(x, y) ? kTrackColour : kRoadColour;
    }
    // Tested before decoration, so a decorated water tile is drawn as water.
    if (map.IsWater(x, y))
        return kWaterColour;
    if (kind == kCellDecoration) {
        priority = 1;
        return kTreeColour;
    }
    const TerrainRow* row = map.TerrainAt(x, y);
    return row && !row->CanBuildBuilding ? kRockColour : kLandColour;
}

int Picture(const Args& args) {
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--data"))
        return Usage(kMapUsage);
    std::string data = args.size() == 5 ? args[4] : "gamedata";
    InstallPath() = data;
    ToolGame tool;
    if (!LoadDataAndSavedGame(tool, data, args[1]))
        return 1;
    World& world = tool.game.GetWorld();
    const MapGrid& map = world.Map();
    const uint32_t w = map.GetWidth(), h = map.GetHeight();
    // Must come before the scale: with both sides 0 the scale would be 0 and the next line would
    // divide by it.
    if (w == 0 || h == 0)
        return Fail(args[1] + ": the map is empty");
    // Tiles per pixel side, rounded up: a longer side of 1024 gives 1, and 1025 gives 2.
    const uint32_t scale = (std::max(w, h) + kMaxPictureSide - 1) / kMaxPictureSide;
    // Rounded up as well, so a partial block at the edge gets its pixel: width 1025 at scale 2
    // makes 513 pixels, the last one covering a single column.
    const uint32_t pw = (w + scale - 1) / scale, ph = (h + scale - 1) / scale;
    std::vector<uint32_t> pixels(size_t(pw) * ph, kWaterColour);
    for (uint32_t py = 0; py < ph; ++py) {
        for (uint32_t px = 0; px < pw; ++px) {
            // Below the lowest rank, so the first tile of a block sets the pixel even at rank 0.
            int32_t best = -1;
            for (uint32_t y = py * scale; y < std::min(h, (py + 1) * scale); ++y) {
                for (uint32_t x = px * scale; x < std::min(w, (px + 1) * scale); ++x) {
                    int32_t priority = 0;
                    uint32_t colour = TileColour(world, x, y, priority);
                    // Strictly greater, so among equal ranks the first tile in row order wins.
                    if (priority > best) {
                        best = priority;
                        pixels[size_t(py) * pw + px] = colour;
                    }
                }
            }
        }
    }
    // Runs after the tile loop so that town centres cover whatever was there. Tile coordinates are
    // divided by the scale: column 301 at scale 2 lands in pixel column 150.
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (const City* city = GetCity(world, i))
            pixels[size_t(uint32_t(city->GetCentreY()) / scale) * pw + uint32_t(city->GetCentreX()) / scale] =
                kTownCentreColour;
    std::vector<uint8_t> png;
    if (!EncodePngImage(pixels, int32_t(pw), int32_t(ph), png))
        return Fail("the picture cannot be encoded");
    std::string error;
    if (!plat::WriteFileAtomically(args[2], png.data(), png.size(), &error))
        return Fail(args[2] + ": " + error);
    std::printf("%s: %u x %u pixels, %u tiles a pixel\n", args[2].c_str(), pw, ph, scale * scale);
    return 0;
}

int RunMap(const Args& args) {
    if (args.empty())
        return Usage(kMapUsage);
    if (args[0] == "generate")
        return Generate(args);
    if (args[0] == "png")
        return Picture(args);
    return Usage(kMapUsage);
}

} // namespace

MDTOOL_COMMAND("map", kMapUsage, RunMap);

} // namespace mdtool

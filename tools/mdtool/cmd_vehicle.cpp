// mdtool vehicle, mdtool schedule: list the vehicles and the schedules of a
// saved game.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "gameloop/new_game.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"

#include <cstdio>
#include <string>

namespace mdtool {
namespace {

constexpr const char* kVehicleUsage = "vehicle list FILE";
constexpr const char* kScheduleUsage = "schedule list FILE";

// One line per vehicle: id, type, mode, owner, state, head tile, schedule,
// the stop it heads for, the level its head runs at (0 on the ground, 1 in
// a track tunnel, 2 in a road tunnel) and its water load in percent.
int RunVehicle(const Args& args) {
    if (args.size() != 2 || args[0] != "list")
        return Usage(kVehicleUsage);
    ToolGame tool;
    // The vehicle table tells each vehicle's transport mode.
    if (!LoadDataAndSavedGame(tool, "gamedata", args[1]))
        return 1;
    for (const Vehicle* v : AllVehicles(tool.game.GetWorld())) {
        int32_t x = 0;
        int32_t y = 0;
        v->GetHeadPosition(x, y);
        std::printf(
            "vehicle %u type %d mode %d owner %d state %d %s at %d %d schedule %d next stop %u level %u "
            "water %.1f\n",
            v->GetId(), v->GetTypeIndex(), v->GetConnectionType(), v->GetOwner(), v->GetState(),
            VehicleStateName(v->GetState()), x, y, v->GetScheduleIndex(), v->GetNextStop(),
            v->GetTrailLevel(0), double(v->GetWater()));
    }
    return 0;
}

// One line per schedule: id, mode, stops, station stops, frequency, total
// income and name; then its stops, one line each, ending in the number of
// load slots in use and the cargo of the filled ones (998 passengers, 999
// mail, else a product's number).
int RunSchedule(const Args& args) {
    if (args.size() != 2 || args[0] != "list")
        return Usage(kScheduleUsage);
    ToolGame tool;
    if (!LoadSavedGame(tool, args[1]))
        return 1;
    World& world = tool.game.GetWorld();
    for (uint32_t id = 0; id < GetScheduleCount(world); ++id) {
        const VehicleSchedule* s = GetSchedule(world, id);
        if (!s)
            continue;
        std::printf("schedule %u mode %u stops %u stations %u frequency %u income %lld %s\n", id,
                    s->GetMode(), s->GetStopCount(), s->GetStationStopCount(), s->GetFrequency(),
                    static_cast<long long>(s->GetTotalIncome()), Printable(s->GetName()).c_str());
        for (uint32_t i = 0; i < s->GetStopCount(); ++i) {
            const int32_t* slots = nullptr;
            const uint32_t used = s->GetProducts(i, &slots);
            std::printf("  stop %u kind %u target %u load point %u products %u:", i, s->GetStopKind(i),
                        s->GetStopTarget(i), s->GetStopLoadPoint(i), used);
            for (uint32_t k = 0; slots && k < used; ++k)
                if (slots[k] != -1)
                    std::printf(" %d", slots[k]);
            std::printf("\n");
        }
    }
    return 0;
}

} // namespace

MDTOOL_COMMAND("vehicle", kVehicleUsage, RunVehicle);
MDTOOL_COMMAND("schedule", kScheduleUsage, RunSchedule);

} // namespace mdtool

// mdtool company: the companies of a saved game with their money and this
// year's accounts by booking.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "gameloop/new_game.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/player.h"
#include "world/player_statistics.h"

#include <array>
#include <cstdio>

namespace mdtool {
namespace {

constexpr const char* kCompanyUsage = "company FILE";

// The booking rows of a company's accounts: expenses 0 to 6, income 7 to 9
// (7 what vehicles earn at their stops, passengers, mail and goods alike; 8
// what stations earn by themselves).
constexpr std::array<const char*, 10> kRowNames = {
    "purchases", "running",   "expenses2", "routes",         "demolition",
    "stations",  "companies", "income",    "station-income", "sales",
};
// The row that counts passengers delivered. The accounts count no mail of
// its own: mail is paid for in the stop income with everything else.
constexpr uint32_t kCarriedPassengersRow = 10;
// Accounts 0 to 6 count the company's vehicles by the kinds of the
// statistics' booking categories; account 7 counts its stations.
constexpr uint32_t kStationsAccount = 7;
constexpr std::array<const char*, 4> kModeNames = {"road", "rail", "water", "air"};

// One line per company: slot, money and loan (the game lends nothing);
// then this year's bookings by row, the money they moved, the passengers
// delivered this year, the counters of vehicles and stations, and the results
// the company's schedules booked at their stops by transport mode.
int RunCompany(const Args& args) {
    if (args.size() != 1)
        return Usage(kCompanyUsage);
    ToolGame tool;
    // The vehicle table tells each vehicle's transport mode.
    if (!LoadDataAndSavedGame(tool, "gamedata", args[0]))
        return 1;
    World& world = tool.game.GetWorld();
    for (uint32_t slot = 0; slot < 5; ++slot) {
        const Player* player = GetPlayer(world, slot);
        if (!player)
            continue;
        std::printf("player %u money %lld loan 0\n", slot, static_cast<long long>(player->GetMoney()));
        const uint32_t kind = player->GetPlayerKind();
        std::printf("  class %s\n", kind == kPlayerKindComputer ? "computer"
                                    : kind == kPlayerKindGod    ? "neutral"
                                                                : "human");
        const PlayerStatistics* statistics = player->GetStatistics();
        if (!statistics)
            continue;
        // Expense rows hold positive amounts: the money moved by them is
        // income less expenses.
        int64_t sum = 0;
        for (uint32_t row = 0; row < kRowNames.size(); ++row) {
            const int64_t value = statistics->GetValue(row, 0);
            std::printf("  %s %lld\n", kRowNames[row], static_cast<long long>(value));
            sum += row >= 7 ? value : -value;
        }
        std::printf("  sum %lld\n", static_cast<long long>(sum));
        std::printf("  passengers delivered %lld\n",
                    static_cast<long long>(statistics->GetValue(kCarriedPassengersRow, 0)));
        std::printf("  vehicle counts");
        for (uint32_t a = 0; a < kStationsAccount; ++a)
            std::printf(" %lld", static_cast<long long>(statistics->GetAccount(a)));
        std::printf(" stations %lld\n", static_cast<long long>(statistics->GetAccount(kStationsAccount)));
        std::array<int64_t, 4> byMode{};
        for (uint32_t id = 0; id < GetScheduleCount(world); ++id) {
            const VehicleSchedule* s = GetSchedule(world, id);
            const Vehicle* v = s ? GetVehicle(world, s->GetVehicleHandle()) : nullptr;
            if (v && v->GetOwner() == int32_t(slot))
                byMode[uint32_t(v->GetConnectionType()) & 3u] += s->GetTotalIncome();
        }
        std::printf("  stop results");
        for (uint32_t m = 0; m < 4; ++m)
            std::printf(" %s %lld", kModeNames[m], static_cast<long long>(byMode[m]));
        std::printf("\n");
    }
    return 0;
}

} // namespace

MDTOOL_COMMAND("company", kCompanyUsage, RunCompany);

} // namespace mdtool

// mdtool balance: the figures the economy's numbers are chosen by. The
// standard lines (a town bus line, a rail line between two towns: the
// shipped road and rail scenarios) play headless on their maps, and the
// computer companies play their first year on each prepared map; printed
// are the months a bus takes to pay back its vehicle, the years a rail line
// takes to pay back its whole cost, the share of upkeep in each line's
// account, and each computer company's money after its first year.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "economy/city.h"
#include "economy/new_world.h"
#include "gameloop/command_script.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>

namespace mdtool {
namespace {

constexpr const char* kBalanceUsage = "balance [--data DIR] [--lines-only | --companies-only] [--maps N]";

// Game ticks of a month (the clock's twelfth of a year).
constexpr uint64_t kTicksPerMonth = kTicksPerYear / 12;
// The scenarios lay and buy everything within their first 400 frames.
constexpr uint64_t kBuiltFrame = 400;
constexpr uint32_t kFrameMs = 25;
// Booking rows of a company's accounts.
constexpr uint32_t kPurchasesRow = 0, kRunningRow = 1, kStationsRow = 5, kIncomeRow = 7,
                   kStationIncomeRow = 8;

struct LineAccount {
    int64_t cost = 0;     // everything the line took to build and buy
    int64_t vehicles = 0; // of which its vehicles
    int64_t net = 0;      // money gained over the months played
    int64_t income = 0;   // fares and station income
    int64_t running = 0;  // vehicles' running costs
    int64_t upkeep = 0;   // stations' upkeep
    uint32_t months = 0;
};

int64_t Total(const Player& player, uint32_t row) {
    const PlayerStatistics* statistics = player.GetStatistics();
    return statistics ? statistics->GetValue(row, 2) : 0;
}

// Runs frames until the clock has moved on by the months.
void PlayMonths(Game& game, CommandScriptRunner* runner, uint64_t& frame, uint32_t months) {
    const uint64_t until = GetGameClock()->GetTicks() + months * kTicksPerMonth;
    while (GetGameClock()->GetTicks() < until) {
        if (runner)
            runner->PostDue(frame);
        game.AdvanceFrame(kFrameMs);
        game.Step();
        ++frame;
    }
}

// Plays a year of a line once built, and books its account: what it cost
// since the start money, its vehicles, and the year's money by booking.
void PlayYear(Game& game, CommandScriptRunner* runner, uint64_t& frame, const Player& player,
              int64_t startMoney, LineAccount& account) {
    const int64_t builtMoney = player.GetMoney();
    account.cost = startMoney - builtMoney;
    account.vehicles = Total(player, kPurchasesRow);
    const int64_t income = Total(player, kIncomeRow) + Total(player, kStationIncomeRow);
    const int64_t running = Total(player, kRunningRow), upkeep = Total(player, kStationsRow);
    account.months = 12;
    PlayMonths(game, runner, frame, account.months);
    account.net = player.GetMoney() - builtMoney;
    account.income = Total(player, kIncomeRow) + Total(player, kStationIncomeRow) - income;
    account.running = Total(player, kRunningRow) - running;
    account.upkeep = Total(player, kStationsRow) - upkeep;
}

// Plays a scenario (its first line "# map: --generate N --seed S") for a
// year after its building; false after a line saying why.
bool PlayLine(const std::string& file, LineAccount& account) {
    std::string text, error;
    if (!plat::ReadWholeFile(file, text, kMaxCommandScriptSize, &error))
        return Fail(file + ": " + error), false;
    std::istringstream first(text.substr(0, text.find('\n')));
    std::string hash, mapWord, option;
    uint32_t size = 0, seed = 0;
    first >> hash >> mapWord;
    while (first >> option) {
        if (option == "--generate")
            first >> size;
        else if (option == "--seed")
            first >> seed;
    }
    if (hash != "#" || mapWord != "map:" || size == 0)
        return Fail(file + ": no map line (# map: --generate N --seed S)"), false;
    std::vector<ScriptedCommand> commands;
    if (!ParseCommandScript(text, commands, error))
        return Fail(file + ": " + error), false;

    ToolGame tool;
    StartGame(tool.game, seed);
    NewWorldOptions options;
    options.settings.MapWidth = options.settings.MapHeight = size;
    options.seed = seed;
    if (!GenerateNewWorld(tool.game, options))
        return Fail(file + ": the map cannot be generated"), false;
    const Player* player = GetPlayer(0);
    if (!player)
        return Fail(file + ": no company"), false;
    const int64_t startMoney = player->GetMoney();
    CommandScriptRunner runner(tool.game, std::move(commands));
    uint64_t frame = 0;
    for (; frame < kBuiltFrame; ++frame) {
        runner.PostDue(frame);
        tool.game.AdvanceFrame(kFrameMs);
        tool.game.Step();
    }
    PlayYear(tool.game, &runner, frame, *player, startMoney, account);
    return true;
}

double Percent(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0.0;
}

void PrintAccount(const char* name, const LineAccount& a) {
    std::printf(
        "%s: cost %lld (vehicles %lld), over %u months income %lld running %lld upkeep %lld net %lld\n", name,
        static_cast<long long>(a.cost), static_cast<long long>(a.vehicles), a.months,
        static_cast<long long>(a.income), static_cast<long long>(a.running), static_cast<long long>(a.upkeep),
        static_cast<long long>(a.net));
    std::printf("%s: upkeep %.1f %% of income, %.1f %% of costs\n", name, Percent(a.upkeep, a.income),
                Percent(a.upkeep, a.running + a.upkeep));
}

// Each computer company's money at the start and after the first year on
// a prepared map, as the endless game starts it (1850, three companies).
bool PlayCompanies(const std::string& map) {
    ToolGame tool;
    StartGame(tool.game, 1);
    if (!LoadGame(tool.game, map))
        return Fail(map + ": the map cannot be loaded"), false;
    StartEndlessGameYear(tool.game, 1850);
    for (int32_t i = 0; i < 3; ++i)
        CreateAIPlayer(i, std::numeric_limits<uint32_t>::max());
    int64_t start[kPlayerSlotCount] = {};
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot)
        if (const Player* p = GetPlayer(slot))
            start[slot] = p->GetMoney();
    uint64_t frame = 0;
    PlayMonths(tool.game, nullptr, frame, 12);
    const std::string name = std::filesystem::path(map).stem().string();
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        const Player* p = GetPlayer(slot);
        if (!p || p->GetPlayerKind() != kPlayerKindComputer)
            continue;
        const PlayerStatistics* statistics = p->GetStatistics();
        std::printf("computer company %u on %s: money %lld at the start, %lld after a year (%.0f %%); "
                    "income %lld, spent %lld\n",
                    slot, name.c_str(), static_cast<long long>(start[slot]),
                    static_cast<long long>(p->GetMoney()), Percent(p->GetMoney(), start[slot]),
                    static_cast<long long>(statistics ? statistics->GetRowSum(2) : 0),
                    static_cast<long long>(statistics ? statistics->GetExpenseSum(2) : 0));
    }
    return true;
}

int RunBalance(const Args& args) {
    std::string data = "gamedata";
    bool lines = true, companies = true;
    uint32_t maps = std::numeric_limits<uint32_t>::max();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data" && i + 1 < args.size())
            data = args[++i];
        else if (a == "--lines-only")
            companies = false;
        else if (a == "--companies-only")
            lines = false;
        else if (a == "--maps" && i + 1 < args.size())
            maps = uint32_t(std::strtoul(args[++i].c_str(), nullptr, 10));
        else
            return Usage(kBalanceUsage);
    }
    InstallPath() = data;
    if (!LoadToolGameData(data))
        return 1;
    if (lines) {
        LineAccount bus, rail;
        if (!PlayLine(data + "/scenarios/road_bus.txt", bus) ||
            !PlayLine(data + "/scenarios/rail_train.txt", rail))
            return 1;
        PrintAccount("bus line", bus);
        PrintAccount("rail line", rail);
        const double monthly = double(bus.net) / bus.months;
        const double yearly = double(rail.net) * 12.0 / rail.months;
        if (monthly > 0)
            std::printf("bus line: pays back its vehicle in %.1f months\n", double(bus.vehicles) / monthly);
        else
            std::printf("bus line: pays back its vehicle never\n");
        if (yearly > 0)
            std::printf("rail line: pays back its whole cost in %.2f years\n", double(rail.cost) / yearly);
        else
            std::printf("rail line: pays back its whole cost never\n");
    }
    if (companies) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "/maps", ec))
            if (entry.path().extension() == ".mds")
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        if (found.size() > maps)
            found.resize(maps);
        for (const std::string& map : found)
            if (!PlayCompanies(map))
                return 1;
    }
    return 0;
}

} // namespace

MDTOOL_COMMAND("balance", kBalanceUsage, RunBalance);

} // namespace mdtool

// mdtool balance: the figures the economy's numbers are chosen by. The
// standard lines (a town bus line, a rail line between two towns) play
// headless for a year: the shipped road and rail scenarios on their
// generated maps, then the line scripts of the lines folder on the prepared
// maps and the missions' maps. The computer companies play their first
// year on each prepared map. Printed are each line's account and yearly
// profit, the months a bus takes to pay back its vehicle, the years a rail
// line takes to pay back its whole cost, the share of upkeep in each line's
// account, and each computer company's money after its first year.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "economy/city.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "gameloop/command_script.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>

namespace mdtool {
namespace {

constexpr const char* kBalanceUsage =
    "balance [--data DIR] [--lines DIR] [--lines-only | --companies-only] [--maps N]";

// Game ticks of a month (the clock's twelfth of a year).
constexpr uint64_t kTicksPerMonth = kTicksPerYear / 12;
// The scenarios lay and buy everything within their first 400 frames.
constexpr uint64_t kBuiltFrame = 400;
constexpr uint32_t kFrameMs = 25;
// Booking rows of a company's accounts.
constexpr uint32_t kPurchasesRow = 0, kRunningRow = 1, kStationsRow = 5, kIncomeRow = 7,
                   kStationIncomeRow = 8, kPassengersRow = 10;

struct LineAccount {
    int64_t cost = 0;     // everything the line took to build and buy
    int64_t vehicles = 0; // of which its vehicles
    int64_t net = 0;      // money gained over the months played
    int64_t income = 0;   // fares and station income
    int64_t running = 0;  // vehicles' running costs
    int64_t upkeep = 0;   // stations' upkeep
    int64_t passengers = 0;
    uint32_t months = 0;
};

int64_t Total(const Player& player, uint32_t row) {
    const PlayerStatistics* statistics = player.GetStatistics();
    return statistics ? statistics->GetValue(row, 2) : 0;
}

// Runs frames until the clock has moved on by the months.
void PlayMonths(Game& game, CommandScriptRunner* runner, uint64_t& frame, uint32_t months) {
    const uint64_t until = GetGameClock(game.GetWorld())->GetTicks() + months * kTicksPerMonth;
    while (GetGameClock(game.GetWorld())->GetTicks() < until) {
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
    const int64_t passengers = Total(player, kPassengersRow);
    account.months = 12;
    PlayMonths(game, runner, frame, account.months);
    account.net = player.GetMoney() - builtMoney;
    account.income = Total(player, kIncomeRow) + Total(player, kStationIncomeRow) - income;
    account.running = Total(player, kRunningRow) - running;
    account.upkeep = Total(player, kStationsRow) - upkeep;
    account.passengers = Total(player, kPassengersRow) - passengers;
}

// Sends the company's vehicle that has no schedule yet between the stations
// on two tiles, loading passengers (and mail) at both; false when either
// is missing or the schedule is refused.
bool SendBetween(Game& game, const int32_t (&tiles)[4], bool mail) {
    const Station* first = StationOnTile(tiles[0], tiles[1]);
    const Station* second = StationOnTile(tiles[2], tiles[3]);
    ObjectHandle vehicle = 0;
    for (const Vehicle* v : AllVehicles(game.GetWorld()))
        if (v->GetOwner() == 0 && !v->GetSchedule())
            vehicle = v->GetId();
    if (!first || !second || !vehicle)
        return false;
    VehicleSchedule form(false, vehicle);
    std::array<int32_t, StopRecord::kProductSlots> loads;
    loads.fill(-1);
    loads[0] = kPassengerProduct;
    if (mail)
        loads[1] = kMailProduct;
    form.InsertStationStop(0, first->GetId(), vehicle, 1);
    form.InsertStationStop(1, second->GetId(), vehicle, 1);
    for (uint32_t i = 0; i < 2; ++i)
        form.SetProducts(i, StopRecord::kProductSlots, loads);
    std::array<uint32_t, VehicleSchedule::kSettingsWords> settings{};
    settings[0] = vehicle;
    form.SetSettingsBlock(settings);
    std::vector<uint8_t> flat;
    if (!form.WriteFlat(flat, kMaxPayloadSize))
        return false;
    SetScheduleCommand send(vehicle, std::move(flat));
    send.SetPlayerId(0);
    return game.ExecuteCommand(send).accepted;
}

// Plays a line's script for a year after its building. Its first line
// names the map: "# map: --generate N --seed S" for a generated one, or
// "# map: FILE" for a saved map of the data folder (a prepared map starts
// as the endless game starts it, in 1850; a mission as it was saved, under
// the rules of its ".gen" file beside it). A
// line "# send: X1 Y1 X2 Y2" (then "mail" for mail too) sends the vehicle
// the script bought between the stations on those tiles once all is
// built. False after a line saying why.
bool PlayLine(const std::string& data, const std::string& file, LineAccount& account) {
    std::string text, error;
    if (!plat::ReadWholeFile(file, text, kMaxCommandScriptSize, &error))
        return Fail(file + ": " + error), false;
    std::istringstream lines(text);
    std::string line, saved;
    uint32_t size = 0, seed = 0;
    int32_t send[4] = {-1, -1, -1, -1};
    bool mail = false, mapLine = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hash, key, option;
        words >> hash >> key;
        if (hash != "#")
            continue;
        if (key == "map:" && !mapLine) {
            mapLine = true;
            while (words >> option) {
                if (option == "--generate")
                    words >> size;
                else if (option == "--seed")
                    words >> seed;
                else if (option.rfind("--", 0) != 0 && saved.empty())
                    saved = line.substr(line.find(option));
            }
        } else if (key == "send:") {
            words >> send[0] >> send[1] >> send[2] >> send[3] >> option;
            mail = option == "mail";
        }
    }
    if (!mapLine || (size == 0 && saved.empty()))
        return Fail(file + ": no map line (# map: --generate N --seed S, or # map: FILE)"), false;
    std::vector<ScriptedCommand> commands;
    if (!ParseCommandScript(text, commands, error))
        return Fail(file + ": " + error), false;

    ToolGame tool;
    if (!StartToolGame(tool.game, seed))
        return false;
    // The shipped database comes back for the next line after a mission's rules.
    bool overlaid = false;
    struct ShippedAgain {
        const std::string& data;
        bool& overlaid;
        ~ShippedAgain() {
            if (overlaid)
                LoggedRefusal(LoadGameTexts(data, true));
        }
    } shippedAgain{data, overlaid};
    if (!saved.empty()) {
        if (!LoadGame(tool.game, data + "/" + saved))
            return Fail(file + ": " + saved + " cannot be loaded"), false;
        if (saved.rfind("maps/", 0) == 0)
            StartEndlessGameYear(tool.game, 1850);
        // A mission plays under its own rules over the shipped database,
        // as the game loads them with it.
        const std::filesystem::path rules =
            std::filesystem::path(data + "/" + saved).replace_extension(".gen");
        if (saved.rfind("missions/", 0) == 0 && std::filesystem::exists(rules)) {
            overlaid = true;
            GameDataResult read = LoggedRefusal(LoadGameTexts(data, true));
            if (read)
                read = LoggedRefusal(LoadRegionTexts(data, rules.string(), false));
            if (!read)
                return Fail(file + ": " + read.Reason()), false;
        }
    } else {
        NewWorldOptions options;
        options.settings.MapWidth = options.settings.MapHeight = size;
        options.seed = seed;
        if (!GenerateNewWorld(tool.game, options))
            return Fail(file + ": the map cannot be generated"), false;
    }
    const Player* player = GetPlayer(tool.game.GetWorld(), 0);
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
    if (send[0] >= 0 && !SendBetween(tool.game, send, mail))
        return Fail(file + ": the vehicle cannot be sent between the stations"), false;
    if (runner.RefusedCount() != 0)
        return Fail(file + ": the game refused a command of the script"), false;
    PlayYear(tool.game, &runner, frame, *player, startMoney, account);
    return true;
}

double Percent(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0.0;
}

void PrintAccount(const char* name, const LineAccount& a) {
    std::printf(
        "%s: cost %lld (vehicles %lld), over %u months income %lld running %lld upkeep %lld net %lld, "
        "%lld passengers\n",
        name, static_cast<long long>(a.cost), static_cast<long long>(a.vehicles), a.months,
        static_cast<long long>(a.income), static_cast<long long>(a.running), static_cast<long long>(a.upkeep),
        static_cast<long long>(a.net), static_cast<long long>(a.passengers));
    std::printf("%s: upkeep %.1f %% of income, %.1f %% of costs\n", name, Percent(a.upkeep, a.income),
                Percent(a.upkeep, a.running + a.upkeep));
}

// Each computer company's money at the start and after the first year on
// a prepared map, as the endless game starts it (1850, three companies).
bool PlayCompanies(const std::string& map) {
    ToolGame tool;
    if (!StartToolGame(tool.game, 1))
        return false;
    if (!LoadGame(tool.game, map))
        return Fail(map + ": the map cannot be loaded"), false;
    StartEndlessGameYear(tool.game, 1850);
    World& world = tool.game.GetWorld();
    for (int32_t i = 0; i < 3; ++i)
        CreateAIPlayer(world, i, std::numeric_limits<uint32_t>::max());
    int64_t start[kPlayerSlotCount] = {};
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot)
        if (const Player* p = GetPlayer(world, slot))
            start[slot] = p->GetMoney();
    uint64_t frame = 0;
    PlayMonths(tool.game, nullptr, frame, 12);
    const std::string name = std::filesystem::path(map).stem().string();
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        const Player* p = GetPlayer(world, slot);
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

// The files of a folder and its subfolders whose names end in ext, sorted.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& ext) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.path().extension() == ext)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

int RunBalance(const Args& args) {
    std::string data = "gamedata", linesDir = "tools/balance";
    bool lines = true, companies = true;
    uint32_t maps = std::numeric_limits<uint32_t>::max();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data" && i + 1 < args.size())
            data = args[++i];
        else if (a == "--lines" && i + 1 < args.size())
            linesDir = args[++i];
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
        // The shipped scenarios' lines, then the prepared maps' and the
        // missions' from the lines folder ("bus_*.txt", "rail_*.txt").
        std::vector<std::pair<std::string, std::string>> played = {
            {"bus line", data + "/scenarios/road_bus.txt"},
            {"rail line", data + "/scenarios/rail_train.txt"}};
        for (const std::string& file : FilesIn(linesDir, ".txt")) {
            std::string stem = std::filesystem::path(file).stem().string();
            const size_t cut = stem.find('_');
            if (cut == std::string::npos || (stem.substr(0, cut) != "bus" && stem.substr(0, cut) != "rail"))
                continue;
            std::replace(stem.begin(), stem.end(), '_', ' ');
            played.push_back({stem.substr(0, cut) + " line on " + stem.substr(cut + 1), file});
        }
        for (const auto& [name, file] : played) {
            LineAccount account;
            if (!PlayLine(data, file, account))
                return 1;
            PrintAccount(name.c_str(), account);
            const double yearly = double(account.net) * 12.0 / account.months;
            std::printf("%s: profit %.0f a year\n", name.c_str(), yearly);
            if (name.rfind("bus", 0) == 0) {
                if (yearly > 0)
                    std::printf("%s: pays back its vehicle in %.1f months\n", name.c_str(),
                                double(account.vehicles) * 12.0 / yearly);
                else
                    std::printf("%s: pays back its vehicle never\n", name.c_str());
            } else if (yearly > 0) {
                std::printf("%s: pays back its whole cost in %.2f years\n", name.c_str(),
                            double(account.cost) / yearly);
            } else {
                std::printf("%s: pays back its whole cost never\n", name.c_str());
            }
        }
    }
    if (companies) {
        std::vector<std::string> found = FilesIn(data + "/maps", ".mds");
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

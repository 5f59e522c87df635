// The computer company's line: choosing what to connect, the station sites,
// the construction through commands and the vehicles with their schedule.
#include "ai/ai_player.h"
#include "ai/track_conversion.h"

#include "data/generated/tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "gameloop/vehicle_commands.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/route_construction.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/station_upgrade.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/catchment.h"
#include "world/map_cell_keeper.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_warnings.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

namespace {

constexpr uint32_t kFindLineAttempts = 100;
constexpr int32_t kMinTownPopulation = 6000;
constexpr int32_t kMaxTownDistance = 201;
constexpr uint32_t kMaxVehiclesPerLine = 10;
// State steps that the company waits for its posted commands to be carried
// out (stations, purchases, schedules) before it gives the line up.
constexpr uint32_t kMaxCommandWaitSteps = 200;
// Station sites tried per search: a big town has thousands of candidates.
constexpr uint32_t kMaxSiteTries = 400;
// The pathfinder options of the company's ways (spans allowed, the goal
// kept where it is).
constexpr uint32_t kComputerRouteOptions = 29;
// Tiles from the company's rail network within which a rail line is built.
constexpr int32_t kMaxRailNetworkDistance = 100;
// The vehicle class of the steam engines, which take water.
constexpr int32_t kSteamEngineClass = 5;

uint32_t Draw() {
    return GameRandomStream().Next();
}

int32_t Manhattan(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return std::abs(ax - bx) + std::abs(ay - by);
}

Factory* FactoryOf(uint32_t id) {
    return dynamic_cast<Factory*>(BuildingFromId(id));
}

// The station table's connection type of a transport mode (1 rail,
// otherwise road).
int32_t ConnectionOf(uint32_t mode) {
    return mode == 1 ? 1 : 0;
}

uint32_t RotationMask(const AIStationPlan& plan) {
    return 1u << (plan.direction & 3u);
}

int32_t StationRadiusConstant() {
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    return std::max(constants ? int32_t(constants->StationRadius) : 4, 1);
}

// The plan takes an existing station: its kind, rotation, origin and id.
void TakeStation(AIStationPlan& plan, const Station& station) {
    plan.x = uint32_t(station.GetOriginX());
    plan.y = uint32_t(station.GetOriginY());
    plan.direction = uint8_t(station.GetRotationIndex() & 3);
    plan.kind = uint32_t(station.GetKind());
    plan.stationId = station.GetId();
}

// The first loading area (1-based) of the plan's station whose loading
// point lies on a way; 0 when none does.
uint32_t LoadAreaOnRoute(const AIStationPlan& plan) {
    const WorldMap& map = GetWorldMap();
    const uint32_t count = GetLoadAreaCountForKind(int32_t(plan.kind));
    for (uint32_t n = 1; n <= count; ++n) {
        LayoutTile tile;
        if (!GetLayoutLoadPoint(int32_t(plan.kind), n, RotationMask(plan), int32_t(plan.x), int32_t(plan.y),
                                tile) ||
            tile.x < 0 || tile.y < 0)
            continue;
        if (map.GetRouteTypeAt(1, uint32_t(tile.x), uint32_t(tile.y)) != 0 ||
            map.GetRouteTypeAt(2, uint32_t(tile.x), uint32_t(tile.y)) != 0)
            return n;
    }
    return 0;
}

// Calls visit(row, bit) for the station kind's extensions, up to the
// first -1, with the bit of the extension's type.
template <class Visit>
void ForEachExtension(const StationRow& row, Visit&& visit) {
    const ValueTable& list = row.PossibleExtentions;
    for (uint32_t r = 0; r < list.RowCount(); ++r) {
        for (uint32_t c = 0; c < list.ColumnCount(); ++c) {
            const int32_t extension = int32_t(list.CellOr(c, r, -1.0f));
            if (extension < 0)
                return;
            const StationExtentionRow* e = StationExtentionTable::Find(extension);
            if (e && e->Type >= 0 && e->Type <= 30)
                visit(extension, 1u << e->Type);
        }
    }
}

// The first station kind of the mode (1 rail, otherwise road).
int32_t StationKindOf(uint32_t mode) {
    const int32_t wanted = ConnectionOf(mode);
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (row && row->ConnectionType == wanted && GetLayoutForKind(kind))
            return kind;
    }
    return -1;
}

// The company's station of the plan's kind standing on the plan's site
// (a rotated station's position need not be the origin it was built at).
const Station* OwnStationAt(uint32_t owner, const AIStationPlan& plan) {
    LayoutRect site;
    if (!StationRect(int32_t(plan.kind), 1u << plan.direction, int32_t(plan.x), int32_t(plan.y), site))
        return nullptr;
    for (const Station* station : AllStations()) {
        int32_t x = 0, y = 0;
        station->GetPosition(x, y);
        if (uint32_t(station->GetOwner()) == owner && uint32_t(station->GetKind()) == plan.kind &&
            x >= site.x && x < site.x + site.w && y >= site.y && y < site.y + site.h)
            return station;
    }
    return nullptr;
}

// A station the trial prices but does not build: its way may reach only
// its loading area (track) or its entrance (road), as once it stands. A
// track leaves a loading area only at its ends, so the ground along its
// long sides is closed to the way too. The station's own tiles (its
// platform with the track one tile beyond each end) bear no bridge or
// tunnel ramp, as a built station's do not.
struct TrialFootprint {
    LayoutRect whole;
    LayoutRect open;
    LayoutRect sides[2] = {};
    LayoutRect station[2] = {};
};

bool Inside(const LayoutRect& r, uint32_t x, uint32_t y) {
    return int32_t(x) >= r.x && int32_t(x) < r.x + r.w && int32_t(y) >= r.y && int32_t(y) < r.y + r.h;
}

bool TrialFootprintBlocks(uint32_t x, uint32_t y, void* param) {
    for (const TrialFootprint& f : *static_cast<const std::vector<TrialFootprint>*>(param))
        if ((Inside(f.whole, x, y) && !Inside(f.open, x, y)) || Inside(f.sides[0], x, y) ||
            Inside(f.sides[1], x, y))
            return true;
    return false;
}

bool TrialStationAt(uint32_t x, uint32_t y, void* param) {
    for (const TrialFootprint& f : *static_cast<const std::vector<TrialFootprint>*>(param))
        if (Inside(f.station[0], x, y) || Inside(f.station[1], x, y))
            return true;
    return false;
}

} // namespace

int64_t AIPlayer::StationCost() const {
    return StationCost(StationKindOf(mode_));
}

int64_t AIPlayer::StationCost(int32_t kind) const {
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return 0;
    int64_t cost = GetStationPrice(kind, uint32_t(std::max(GetCurrentGrafikSet(kind), 0)));
    ForEachExtension(*row, [&](int32_t extension, uint32_t bit) {
        if ((bit == 16 && mode_ == 1) || (bit == 8 && Difficulty() != 0))
            cost += GetStationExtentionPrice(extension);
    });
    return cost;
}

void AIPlayer::ChooseRouteTypes() {
    // The ways the company builds with: of its preferred rows the first
    // that is a way of the kind (no span) and is built this year; data
    // without them gives the first such row of the table.
    const int32_t year = game_ ? int32_t(game_->Clock().GetCurrentYear()) : INT32_MAX;
    auto choose = [year](std::initializer_list<int32_t> preferred, int32_t routeType) -> uint32_t {
        auto usable = [&](int32_t row) {
            const RouteBuilderRow* r = RouteBuilderTable::Find(row);
            return r && r->IsBridge == 0 && r->RouteType == routeType && r->StartYear <= year;
        };
        for (int32_t row : preferred)
            if (usable(row))
                return uint32_t(row);
        for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row)
            if (usable(row))
                return uint32_t(row);
        return 0;
    };
    roadRouteType_ = choose({7, 9, 8}, 2);
    railRouteType_ = choose({2, 1, 11}, 1);
}

void AIPlayer::RebuildFactoryIndex() {
    factoryIndex_.clear();
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    for (Factory* factory : BuildingsOf<Factory>(kFactorySubtype)) {
        if (uint32_t(factory->GetOwner()) != kGodPlayerSlot)
            continue;
        const int32_t typ = factory->GetFactoryTyp();
        if (typ == 6)
            continue;
        if ((typ == 0 || typ == 7) && row && !factory->GetOutputs().empty() &&
            ResourceLeft(*factory) < int64_t(row->MinResourceLeft))
            continue;
        factoryIndex_[uint32_t(factory->GetTypeIndex())].push_back(factory->GetId());
    }
}

int64_t AIPlayer::ResourceLeft(const Factory& factory) {
    const float reserve = factory.GetOutputs().empty() ? 0.0f : factory.GetOutputs().begin()->second.reserve;
    if (factory.GetFactoryTyp() != 7)
        return int64_t(reserve);
    // A wood cutter's reserve is only the tree it is felling (none before
    // the first, -1 once none was left): its resource is the wood of the
    // trees in its reach.
    const int64_t wood = FactoryWoodInReach(factory);
    return reserve < 0.0f ? wood : wood + int64_t(reserve);
}

// What the stations serve and the lines the company runs, gathered once
// for a freight search: with thousands of stations and vehicles, a walk
// over them all for each candidate made a search take hundreds of ms.
struct FreightSearchIndex {
    // The buildings in some station's catchment, and in one of the
    // company's own.
    std::set<ObjectHandle> served, servedByOwn;
    // The first two stations of the schedules of the company's vehicles.
    std::set<std::pair<const Station*, const Station*>> ownLines;

    explicit FreightSearchIndex(uint32_t self) {
        for (const Station* station : AllStations()) {
            const bool own = station->GetOwner() == int32_t(self);
            for (const auto& [id, mask] : station->GetLinkedBuildings()) {
                served.insert(id);
                if (own)
                    servedByOwn.insert(id);
            }
        }
        for (const Vehicle* v : AllVehicles()) {
            const VehicleSchedule* schedule = uint32_t(v->GetOwner()) == self ? v->GetSchedule() : nullptr;
            if (!schedule || schedule->GetStationStopCount() < 2)
                continue;
            const Station* from = schedule->GetStationOfStop(0);
            const Station* to = schedule->GetStationOfStop(1);
            if (from && to)
                ownLines.insert({from, to});
        }
    }

    // Whether one of the company's vehicles runs from a station serving the
    // source to one serving the destination.
    bool RunsLineBetween(uint32_t sourceId, uint32_t destinationId) const {
        for (const auto& [from, to] : ownLines)
            if (from->GetLinkedBuildings().count(ObjectHandle(sourceId)) &&
                to->GetLinkedBuildings().count(ObjectHandle(destinationId)))
                return true;
        return false;
    }
};

std::vector<uint32_t> AIPlayer::TownsRunFrom(uint32_t townId) const {
    const uint32_t self = GetPlayerIndex(this);
    // A town is served where the site search finds it: in the station's
    // catchment (a station does not link a town's centre).
    std::map<uint32_t, std::vector<uint32_t>> reach;
    auto served = [&reach](const Station& station) -> const std::vector<uint32_t>& {
        auto [it, added] = reach.try_emplace(station.GetId());
        if (added) {
            for (MapObject* building :
                 CollectBuildingsInCatchment(station.GetOriginX(), station.GetOriginY(), station.GetKind(),
                                             station.GetRotationIndex()))
                it->second.push_back(building->GetId());
            std::sort(it->second.begin(), it->second.end());
        }
        return it->second;
    };
    std::vector<uint32_t> towns;
    for (const Vehicle* v : AllVehicles()) {
        const VehicleSchedule* schedule = uint32_t(v->GetOwner()) == self ? v->GetSchedule() : nullptr;
        if (!schedule || schedule->GetStationStopCount() < 2 ||
            (v->GetConnectionType() == 1) != (mode_ == 1) ||
            (mode_ != 1 && schedule->GetProduct(0, 0) != product_))
            continue;
        const Station* ends[2] = {schedule->GetStationOfStop(0), schedule->GetStationOfStop(1)};
        if (!ends[0] || !ends[1])
            continue;
        for (uint32_t k = 0; k < 2; ++k) {
            const std::vector<uint32_t>& here = served(*ends[k]);
            if (std::binary_search(here.begin(), here.end(), townId)) {
                const std::vector<uint32_t>& there = served(*ends[1 - k]);
                towns.insert(towns.end(), there.begin(), there.end());
            }
        }
    }
    std::sort(towns.begin(), towns.end());
    return towns;
}

bool AIPlayer::FailedThisYear(uint32_t a, uint32_t b) const {
    return std::any_of(failedLines_.begin(), failedLines_.end(), [&](const AIFailedLine& line) {
        return line.mode == mode_ &&
               ((line.source == a && line.destination == b) || (line.source == b && line.destination == a));
    });
}

bool AIPlayer::HasNextMember(const FactoryLinesRow& row, uint32_t sourceId, bool ownSource,
                             const FreightSearchIndex& index) const {
    auto found = factoryIndex_.find(uint32_t(row.Members.CellOr(0, 1, -1.0f)));
    MapObject* source = BuildingFromId(sourceId);
    if (found == factoryIndex_.end() || !source)
        return false;
    int32_t sx = 0, sy = 0;
    source->GetPosition(sx, sy);
    for (uint32_t id : found->second) {
        MapObject* object = BuildingFromId(id);
        if (!object || (ownSource && index.RunsLineBetween(sourceId, id)))
            continue;
        int32_t x = 0, y = 0;
        object->GetPosition(x, y);
        const int32_t d = Manhattan(x, y, sx, sy);
        if (d >= row.MinimumDistance && d <= row.MaximumDistance)
            return true;
    }
    return false;
}

bool AIPlayer::FreightSearch(int32_t r) {
    const FactoryLinesRow* row = FactoryLinesTable::Find(r);
    if (!row || row->Members.RowCount() < 2)
        return false;
    const FreightSearchIndex index(GetPlayerIndex(this));
    for (uint32_t i = 0; i < row->Members.RowCount(); ++i) {
        auto found = factoryIndex_.find(uint32_t(row->Members.CellOr(0, i, -1.0f)));
        if (found == factoryIndex_.end() || found->second.empty())
            return lineCandidates_.size() >= 2;
        std::vector<uint32_t> choice;
        if (i == 0) {
            // A source that a station already serves, or that another
            // company plans on, would share its goods with that line: one
            // of its own is taken when there is one. A source the company
            // serves itself comes last, and only towards a next member it
            // does not carry to yet: its goods may feed a further line, but
            // a second line to the same place would only double one it runs.
            // A source with no next member in reach makes no line.
            std::vector<uint32_t> shared, own;
            for (uint32_t id : found->second) {
                const bool ours = index.servedByOwn.count(id) != 0;
                if (!HasNextMember(*row, id, ours, index))
                    continue;
                if (ours)
                    own.push_back(id);
                else if (index.served.count(id) != 0 || IsPlannedByAnyAI(id))
                    shared.push_back(id);
                else
                    choice.push_back(id);
            }
            if (choice.empty())
                choice = std::move(shared);
            if (choice.empty())
                choice = std::move(own);
        } else {
            MapObject* last = BuildingFromId(lineCandidates_.back());
            if (!last)
                return lineCandidates_.size() >= 2;
            int32_t lx = 0, ly = 0;
            last->GetPosition(lx, ly);
            for (uint32_t id : found->second) {
                MapObject* object = BuildingFromId(id);
                if (!object || (i == 1 && index.RunsLineBetween(lineCandidates_.back(), id)))
                    continue;
                int32_t x = 0, y = 0;
                object->GetPosition(x, y);
                const int32_t d = Manhattan(x, y, lx, ly);
                if (d >= row->MinimumDistance && d <= row->MaximumDistance)
                    choice.push_back(id);
            }
        }
        if (choice.empty())
            return lineCandidates_.size() >= 2;
        lineCandidates_.push_back(choice[Draw() % choice.size()]);
    }
    return true;
}

bool AIPlayer::TownSearch(int32_t product) {
    product_ = product;
    auto townFactory = [](City* city) -> Factory* {
        Factory* f = city ? FactoryOf(city->GetCentreFactoryId()) : nullptr;
        return f && f->GetFactoryTyp() != 6 ? f : nullptr;
    };
    std::vector<City*> towns;
    for (int32_t i = 1; i <= GetCityCount(); ++i) {
        City* city = GetCity(i);
        if (city && townFactory(city) && int32_t(city->GetPopulation()) >= kMinTownPopulation)
            towns.push_back(city);
    }
    if (towns.empty())
        return false;
    Factory* first = townFactory(towns[Draw() % towns.size()]);
    lineCandidates_.push_back(first->GetId());
    int32_t fx = 0, fy = 0;
    first->GetPosition(fx, fy);
    const auto& waiting =
        product == kProductPassengers ? first->GetPassengersWaiting() : first->GetMailWaiting();
    const std::vector<uint32_t> run = TownsRunFrom(first->GetId());
    std::vector<Factory*> partners;
    for (const auto& [destination, count] : waiting) {
        Factory* other = FactoryOf(destination);
        if (!other || other->GetFactoryTyp() == 6 || other == first ||
            std::binary_search(run.begin(), run.end(), other->GetId()))
            continue;
        int32_t x = 0, y = 0;
        other->GetPosition(x, y);
        City* town = GetCity(other->GetTownIndex());
        if (Manhattan(x, y, fx, fy) < kMaxTownDistance && town &&
            int32_t(town->GetPopulation()) >= kMinTownPopulation &&
            std::find(partners.begin(), partners.end(), other) == partners.end())
            partners.push_back(other);
    }
    if (partners.empty())
        return false;
    lineCandidates_.push_back(partners[Draw() % partners.size()]->GetId());
    return true;
}

bool AIPlayer::RailNetworkCheck() {
    const uint32_t self = GetPlayerIndex(this);
    const Station* best = nullptr;
    uint32_t bestDistance = UINT32_MAX;
    uint32_t nearEnd = 0;
    bool any = false;
    for (const Station* station : AllStations()) {
        const StationRow* row = StationTable::Find(station->GetKind());
        if (uint32_t(station->GetOwner()) != self || !row || row->ConnectionType != ConnectionOf(mode_))
            continue;
        any = true;
        for (uint32_t k = 0; k < 2; ++k) {
            const MapObject* end = BuildingFromId(lineCandidates_[k]);
            if (!end)
                continue;
            int32_t ex = 0, ey = 0;
            end->GetPosition(ex, ey);
            const uint32_t d = uint32_t(Manhattan(station->GetOriginX(), station->GetOriginY(), ex, ey));
            if (d >= bestDistance)
                continue;
            AIStationPlan plan;
            TakeStation(plan, *station);
            if (LoadAreaOnRoute(plan) == 0 && !CanRaise(*station))
                continue;
            best = station;
            bestDistance = d;
            nearEnd = k;
        }
    }
    // The first rail line may go anywhere.
    if (!any)
        return true;
    if (!best || bestDistance > uint32_t(kMaxRailNetworkDistance))
        return false;
    int32_t area[4];
    if (!GetFactoryArea(lineCandidates_[nearEnd], area))
        return false;
    if (const Station* near = OwnStationNear(area)) {
        for (MapObject* building : CollectBuildingsInCatchment(near->GetOriginX(), near->GetOriginY(),
                                                               near->GetKind(), near->GetRotationIndex()))
            if (building->GetId() == lineCandidates_[nearEnd]) {
                TakeStation(stationPlan_[nearEnd + 1], *near);
                return true;
            }
    }
    // A new station at the near end, joined to the network by a feeder
    // from the nearest station.
    TakeStation(stationPlan_[0], *best);
    reuseEnd_ = nearEnd + 1;
    return true;
}

void AIPlayer::FindLine() {
    product_ = -1;
    const uint32_t rows = uint32_t(std::max(FactoryLinesTable::RowCount(), 0));
    if (lineCandidates_.size() < 2) {
        bool found = false;
        for (uint32_t attempt = 0; attempt < kFindLineAttempts && !found; ++attempt) {
            product_ = -1;
            lineCandidates_.clear();
            reuseEnd_ = 0;
            for (AIStationPlan& plan : stationPlan_)
                plan = AIStationPlan{};
            const uint32_t r = Draw() % (rows + 2);
            if (r < rows)
                found = FreightSearch(int32_t(r));
            else
                found = TownSearch(r == rows ? kProductPassengers : kProductMail);
            found = found && lineCandidates_.size() >= 2 &&
                    !FailedThisYear(lineCandidates_[0], lineCandidates_[1]) &&
                    (mode_ != 1 || RailNetworkCheck());
            // A line that no vehicle on sale can serve (on the road one that
            // carries its goods, passengers or mail; on track any engine)
            // would be given up once its vehicles are chosen: the attempt
            // is spent here instead.
            if (found) {
                const int32_t chosen = product_;
                if (product_ == -1)
                    if (Factory* source = FactoryOf(lineCandidates_[0]);
                        source && !source->GetOutputs().empty())
                        product_ = source->GetOutputs().begin()->first;
                if (product_ != -1) {
                    bool onSale = false;
                    const bool carries = ChooseVehicleType(false, &onSale);
                    found = onSale && (carries || mode_ == 1);
                }
                product_ = chosen;
            }
            if (state_ != kFindLine) {
                // A served object vanished during the check.
                state_ = kFindLine;
                found = false;
            }
        }
        if (!found) {
            WorldWarning("Keine Linie gefunden");
            lineCandidates_.clear();
            nextMode_ = mode_ == 1 ? 0 : 1;
            WaitMonths(1, kIdle);
            return;
        }
    }
    stationPlan_[1].objectId = lineCandidates_[0];
    stationPlan_[2].objectId = lineCandidates_[1];
    state_ = kPlanVehicles;
    if (product_ == -1) {
        Factory* source = FactoryOf(lineCandidates_[0]);
        if (!source || source->GetFactoryTyp() == 5 || source->GetFactoryTyp() == 6 ||
            source->GetOutputs().empty()) {
            lineCandidates_.clear();
            nextMode_ = mode_ == 1 ? 0 : 1;
            WaitMonths(1, kIdle);
            return;
        }
        product_ = source->GetOutputs().begin()->first;
    }
}

bool AIPlayer::ChooseVehicleType(bool convertible, bool* onSale) {
    std::vector<OfferedVehicleType> offered;
    ListAvailableVehicleTypes(mode_ == 1 ? 1 : 0, -1, offered);
    // Engines on track (classes 5 to 7) that run on the company's own kind
    // of track (an electric engine needs an overhead line), or on the kind
    // its line may be converted to; road vehicles of classes 1 to 4;
    // waggons and the rest are no line's vehicle.
    std::erase_if(offered, [this, convertible](const OfferedVehicleType& entry) {
        const VehicleRow* row = VehicleTable::Find(entry.type);
        const int32_t c = row ? row->VehicleType : 0;
        if (mode_ == 1)
            return c < 5 || c > 7 ||
                   (!VehicleMayUse(c, railRouteType_) && !(convertible && ConversionRow(c) != 0));
        return c < 1 || c > 4;
    });
    vehicleType_ = 0;
    vehicleVariant_ = 0;
    if (onSale)
        *onSale = !offered.empty();
    if (offered.empty())
        return false;
    size_t best = 0;
    float bestScore = 0.0f;
    bool carries = false;
    for (size_t i = 0; i < offered.size(); ++i) {
        const VehicleRow* row = VehicleTable::Find(offered[i].type);
        if (!row || row->TravelTimeMsPerSquare <= 0 || !CanCarry(offered[i]))
            continue;
        const float score = float(row->TractivePower) / float(row->TravelTimeMsPerSquare);
        if (score > bestScore) {
            bestScore = score;
            best = i;
            carries = true;
        }
    }
    // No road vehicle that carries the goods won on power: the fastest
    // bus-class vehicle that carries them, slowed by a load heavier than it
    // pulls; of equal ones the last. A vehicle that cannot carry the goods
    // is never the answer, whatever its class.
    if (mode_ != 1 && !carries) {
        const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
        const float slowest = constants ? float(constants->MinimumSpeed) : 0.0f;
        float bestTime = slowest;
        const ProductRow* product = ProductTable::Find(product_);
        const float weight = product ? product->ProductWeight : 0.0f;
        for (size_t i = 0; i < offered.size(); ++i) {
            const VehicleRow* row = VehicleTable::Find(offered[i].type);
            if (!row || row->VehicleType != 1 || !CanCarry(offered[i]))
                continue;
            float factor = 1.0f;
            if (weight > float(row->TractivePower) && row->TractivePower > 0)
                factor = std::max(2.0f - weight / float(row->TractivePower), 0.01f);
            const float time = std::min(float(row->TravelTimeMsPerSquare) / factor, slowest);
            if (time <= bestTime) {
                bestTime = time;
                best = i;
                carries = true;
            }
        }
    }
    vehicleType_ = uint32_t(offered[best].type);
    vehicleVariant_ = uint32_t(offered[best].variant);
    return carries;
}

uint32_t AIPlayer::ConversionRow(int32_t vehicleClass) const {
    if (railRouteType_ == 0)
        return 0;
    const uint32_t year = game_ ? game_->Clock().GetCurrentYear() : 0;
    for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        // A way the company lays: not a span, nor a span's free end piece.
        if (r && r->RouteType == 1 && r->IsBridge == 0 && r->ConstructionCost > 0 &&
            uint32_t(row) != railRouteType_ && r->StartYear <= int32_t(year) &&
            VehicleMayUse(vehicleClass, uint32_t(row)) && CanUpgradeRouteType(railRouteType_, uint32_t(row)))
            return uint32_t(row);
    }
    return 0;
}

bool AIPlayer::NeedsConvertedTrack(uint32_t type) const {
    const VehicleRow* row = VehicleTable::Find(int32_t(type));
    return row && !VehicleMayUse(row->VehicleType, railRouteType_);
}

bool AIPlayer::LineCarries(uint32_t type) const {
    const VehicleRow* row = VehicleTable::Find(int32_t(type));
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!row || !EndTile(stationPlan_[1], ax, ay) || !EndTile(stationPlan_[2], bx, by))
        return false;
    const RouteVehicle engine{row->VehicleType, stationPlan_[1].stationId, stationPlan_[2].stationId};
    return SearchRouteByMode(kModeTrack, uint32_t(ax), uint32_t(ay), uint32_t(bx), uint32_t(by), nullptr,
                             &engine, int32_t(GetPlayerIndex(this)), 0, nullptr, nullptr) != 0;
}

TrackConversionResult AIPlayer::ConvertLineTrack(const VehicleSchedule& schedule, int32_t oldClass,
                                                 int64_t planned) {
    TrackConversionResult result;
    const TrackConversionHook& convert = TrackConversionForComputers();
    const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
    const uint32_t target = row ? ConversionRow(row->VehicleType) : 0;
    if (!convert || target == 0)
        return result;
    // The way the line's trains take now, from the first stop's loading
    // point to the second's.
    AIStationPlan ends[2];
    int32_t xy[4] = {0, 0, 0, 0};
    for (uint32_t n = 0; n < 2; ++n) {
        const Station* station = schedule.GetStationOfStop(n);
        const int32_t stop = schedule.StationStopIndex(n);
        if (!station || stop < 0)
            return result;
        TakeStation(ends[n], *station);
        ends[n].loadArea = schedule.GetStopLoadPoint(uint32_t(stop));
        if (!EndTile(ends[n], xy[2 * n], xy[2 * n + 1]))
            return result;
    }
    WaypointList route;
    const RouteVehicle engine{oldClass, ends[0].stationId, ends[1].stationId};
    if (SearchRouteByMode(kModeTrack, uint32_t(xy[0]), uint32_t(xy[1]), uint32_t(xy[2]), uint32_t(xy[3]),
                          &route, &engine, int32_t(GetPlayerIndex(this)), 0, nullptr, nullptr) == 0)
        return result;
    TrackConversionRequest request;
    request.player = uint8_t(GetPlayerIndex(this));
    request.route = &route;
    request.row = target;
    request.money = GetMoney();
    request.planned = planned;
    request.post = [this](const GameCommand& command) {
        if (game_)
            game_->Post(command);
    };
    return convert(request);
}

bool AIPlayer::CanCarry(const OfferedVehicleType& entry) const {
    // A road vehicle seats passengers and mail in its own seats or in its
    // trailers, as the buy dialog counts them; the product list names
    // freight only. A train's seats are in its waggons, so its engine is
    // taken as it is.
    if (mode_ != 1 && (product_ == kProductPassengers || product_ == kProductMail))
        return GetTypeCapacity(entry.type, entry.variant, product_) > 0;
    return product_ >= 0 && uint32_t(product_) < kProductSetBits && entry.products.test(uint32_t(product_));
}

void AIPlayer::PlanVehicles() {
    // A road line whose goods no vehicle on sale can carry would earn
    // nothing, and a rail line without an engine on sale would get none:
    // the next line tries the other mode.
    bool onSale = false;
    const bool carries = ChooseVehicleType(false, &onSale);
    if (!onSale || (!carries && mode_ != 1)) {
        nextMode_ = mode_ == 1 ? 0 : 1;
        EndLine();
        return;
    }
    vehicleCount_ = 1;
    if (mode_ != 1) {
        uint32_t amount = 0;
        Factory* source = FactoryOf(stationPlan_[1].objectId);
        if (source && source->GetFactoryTyp() == 5) {
            const auto& waiting =
                product_ == kProductPassengers ? source->GetPassengersWaiting() : source->GetMailWaiting();
            auto found = waiting.find(stationPlan_[2].objectId);
            amount = found == waiting.end() ? 0 : found->second;
        } else if (source) {
            const float made = source->GetFactoryTyp() == 1 ? source->GetMaxProduction(product_)
                                                            : source->GetBaseProduction(product_);
            amount = made > 0.0f ? uint32_t(std::min(made, 1.0e9f)) : 0;
            if (source->GetFactoryTyp() == 3)
                amount /= 12;
        }
        // As many vehicles as the amount fills, by what one of them carries.
        const uint32_t capacity =
            uint32_t(std::max(GetTypeCapacity(int32_t(vehicleType_), int32_t(vehicleVariant_), product_), 1));
        vehicleCount_ = std::clamp<uint32_t>(amount / capacity, 1, kMaxVehiclesPerLine);
    }
    const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
    const int64_t cost =
        int64_t(float(limits ? limits->MinMoneyToStartSearch : 0) * float(StationCost())) +
        int64_t(GetVehiclePrice(int32_t(vehicleType_), GetPlayerIndex(this))) * int64_t(vehicleCount_);
    if (GetMoney() < cost && !ignoreMoney_) {
        WaitMonths(1, kIdle);
        return;
    }
    state_ = kSourceSite;
}

bool AIPlayer::GetFactoryArea(uint32_t objectId, int32_t (&rect)[4]) {
    Factory* factory = FactoryOf(objectId);
    if (!factory || factory->GetFactoryTyp() == 6) {
        EndLine();
        return false;
    }
    if (factory->GetFactoryTyp() == 5) {
        City* city = GetCity(factory->GetTownIndex());
        if (!city) {
            WorldWarning("AIPlayer::GetFactoryArea(): City not found!");
            EndLine();
            return false;
        }
        const CityArea area = city->GetBuiltArea();
        rect[0] = area.left;
        rect[1] = area.top;
        rect[2] = area.right;
        rect[3] = area.bottom;
        return true;
    }
    int32_t x = 0, y = 0;
    factory->GetPosition(x, y);
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + std::max(factory->GetWidth(), 1) - 1;
    rect[3] = y + std::max(factory->GetHeight(), 1) - 1;
    return true;
}

const Station* AIPlayer::OwnStationNear(const int32_t (&area)[4]) const {
    const uint32_t self = GetPlayerIndex(this);
    const int32_t radius = StationRadiusConstant();
    for (const Station* station : AllStations()) {
        const StationRow* row = StationTable::Find(station->GetKind());
        if (uint32_t(station->GetOwner()) != self || !row || row->ConnectionType != ConnectionOf(mode_))
            continue;
        AIStationPlan plan;
        TakeStation(plan, *station);
        if (LoadAreaOnRoute(plan) == 0 && !CanRaise(*station))
            continue;
        LayoutRect rect;
        if (!GetLayoutArea(station->GetKind(), 2, station->GetRotation(), station->GetOriginX(),
                           station->GetOriginY(), rect) &&
            !StationRect(station->GetKind(), station->GetRotation(), station->GetOriginX(),
                         station->GetOriginY(), rect))
            continue;
        if (rect.x - radius <= area[2] && rect.x + rect.w - 1 + radius >= area[0] &&
            rect.y - radius <= area[3] && rect.y + rect.h - 1 + radius >= area[1])
            return station;
    }
    return nullptr;
}

bool AIPlayer::ConnectionPointsFree(const AIStationPlan& plan) const {
    const int32_t kind = int32_t(plan.kind);
    const WorldMap& map = GetWorldMap();
    const int32_t self = int32_t(GetPlayerIndex(this));
    // A tile a way of the mode may be laid on: free ground, or a way there;
    // not a station's tile or another company's track, which the company's
    // trains could not use.
    auto usable = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || !map.InMap(uint32_t(x), uint32_t(y)))
            return false;
        if (IsFreeGround(uint32_t(x), uint32_t(y)))
            return true;
        return mode_ == 1 ? map.GetTrackDirections(uint32_t(x), uint32_t(y)) != 0 &&
                                !TileTakenByOthers(x, y, self, 0)
                          : map.GetRoadDirections(uint32_t(x), uint32_t(y)) != 0;
    };
    for (uint32_t n = 1; n < 64; ++n) {
        LayoutTile point;
        if (!GetLayoutConnPoint(kind, n, RotationMask(plan), int32_t(plan.x), int32_t(plan.y), point))
            break;
        if (mode_ != 1) {
            if (!usable(point.x, point.y))
                return false;
            continue;
        }
        // A train needs a straight run of four tiles in front of the
        // station to leave it.
        const bool odd = n % 2 == 1;
        const uint32_t r = plan.direction & 3u;
        // A connection point names the direction the way leaves in.
        const bool alongX = (point.mask & 10u) != 0;
        int32_t x = point.x, y = point.y;
        if (alongX && ((r == 3 && odd) || (r == 1 && !odd)))
            x -= 3;
        if (!alongX && ((r == 0 && odd) || (r == 2 && !odd)))
            y -= 3;
        for (int32_t i = 0; i < 4; ++i)
            if (!usable(alongX ? x + i : x, alongX ? y : y + i))
                return false;
    }
    return true;
}

std::vector<AIStationSite> AIPlayer::CandidateSites(const int32_t area[4]) const {
    std::vector<AIStationSite> sites;
    const int32_t kind = StationKindOf(mode_);
    const int32_t r = StationRadiusConstant() - 1;
    const WorldMap& map = GetWorldMap();
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    const int32_t hx = (area[2] - area[0]) / 2, hy = (area[3] - area[1]) / 2;
    const int32_t ax0 = area[0], ay0 = area[1], ax1 = area[2], ay1 = area[3];
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        int32_t sx = 0, sy = 0;
        if (!GetStationSize(kind, int32_t(rotation), sx, sy))
            continue;
        int32_t x0, x1, y0, y1;
        if (mode_ == 1) {
            // A track station's size counts the run ends of its platforms.
            (rotation % 2 == 1 ? sx : sy) -= 2;
            const int32_t rail[4][4] = {
                {ax1, ax1 + r + 1, ay0 - sy - r - 1, ay1 + r},
                {ax0 - sx - r - 1, ax1 + r, ay1, ay1 + r + 1},
                {ax0 - sx - r, ax0 - 1, ay0 - sy - r - 1, ay1 + r},
                {ax0 - sx - r - 1, ax1 + r, ay0 - sy - r, ay0 - 1},
            };
            x0 = rail[rotation][0], x1 = rail[rotation][1], y0 = rail[rotation][2], y1 = rail[rotation][3];
        } else {
            const int32_t road[4][4] = {
                {ax0 - sx - r, ax0 + hx + 1, ay0 - sy - r, ay1 + r + 1},
                {ax0 - sx - r, ax1 + r + 1, ay0 - sy - r, ay0 + hy + 1},
                {ax1 - hx - sx, ax1 + r + 1, ay0 - sy - r, ay1 + r + 1},
                {ax0 - sx - r, ax1 + r + 1, ay1 - hy - sy, ay1 + r + 1},
            };
            x0 = road[rotation][0], x1 = road[rotation][1], y0 = road[rotation][2], y1 = road[rotation][3];
        }
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x)
                sites.push_back({x, y, rotation, kind});
    }
    return sites;
}

bool AIPlayer::FindStationSite(int32_t refX, int32_t refY, AIStationPlan& plan, const int32_t* keepAway) {
    int32_t area[4];
    if (!GetFactoryArea(plan.objectId, area))
        return false;
    if (const Station* near = OwnStationNear(area)) {
        TakeStation(plan, *near);
        plan.stationId = 0;
        for (MapObject* building : CollectBuildingsInCatchment(near->GetOriginX(), near->GetOriginY(),
                                                               near->GetKind(), near->GetRotationIndex()))
            if (building->GetId() == plan.objectId) {
                plan.stationId = near->GetId();
                return true;
            }
    }
    const int32_t kind = StationKindOf(mode_);
    if (kind < 0) {
        EndLine();
        return false;
    }
    struct Site {
        AIStationSite site;
        int32_t distance;
    };
    std::vector<Site> sites;
    for (const AIStationSite& site : CandidateSites(area))
        sites.push_back({site, Manhattan(site.x, site.y, refX, refY)});
    std::stable_sort(sites.begin(), sites.end(),
                     [](const Site& a, const Site& b) { return a.distance < b.distance; });
    const int32_t self = int32_t(GetPlayerIndex(this));
    // Each try removes its candidate, so the search ends; it is bounded
    // besides, since a big town has thousands of candidates.
    for (uint32_t tries = 0; !sites.empty() && tries < kMaxSiteTries; ++tries) {
        const uint32_t i = ChooseBySkill(uint32_t(sites.size()));
        const AIStationSite site = sites[i].site;
        sites.erase(sites.begin() + i);
        AIStationPlan candidate = plan;
        candidate.x = uint32_t(site.x);
        candidate.y = uint32_t(site.y);
        candidate.direction = uint8_t(site.rotation);
        candidate.kind = uint32_t(kind);
        candidate.stationId = 0;
        int32_t sx = 0, sy = 0;
        GetStationSize(kind, int32_t(site.rotation), sx, sy);
        if (mode_ == 1)
            (site.rotation % 2 == 1 ? sx : sy) -= 2;
        if (keepAway && site.x + sx + 2 >= keepAway[0] && site.x <= keepAway[2] &&
            site.y + sy + 2 >= keepAway[1] && site.y <= keepAway[3])
            continue;
        int32_t clearing = 0;
        if (!CanPlaceStation(kind, RotationMask(candidate), site.x, site.y, self, clearing) ||
            clearing != 0 || !ConnectionPointsFree(candidate))
            continue;
        // The station must reach the served object; every further building
        // in its reach makes it one size larger, where the kind has one.
        bool found = false;
        int32_t raised = kind;
        for (MapObject* building :
             CollectBuildingsInCatchment(site.x, site.y, kind, int32_t(site.rotation))) {
            if (building->GetId() == plan.objectId) {
                found = true;
                continue;
            }
            const int32_t next = GetStationUpgradeIndex(raised, 0);
            if (next >= 0 && StationTable::Find(next) && GetLayoutForKind(next))
                raised = next;
        }
        if (!found)
            continue;
        if (raised != kind) {
            clearing = 0;
            if (!CanPlaceStation(raised, RotationMask(candidate), site.x, site.y, self, clearing) ||
                clearing != 0)
                raised = kind;
        }
        candidate.kind = uint32_t(raised);
        plan = candidate;
        return true;
    }
    EndLine();
    return false;
}

void AIPlayer::SourceSite() {
    state_ = kDestinationSite;
    if (stationPlan_[1].stationId != 0)
        return;
    int32_t x = 0, y = 0;
    if (MapObject* target = BuildingFromId(stationPlan_[2].objectId))
        target->GetPosition(x, y);
    FindStationSite(x, y, stationPlan_[1], nullptr);
}

void AIPlayer::DestinationSite() {
    state_ = kFreeLoadAreas;
    if (stationPlan_[2].stationId == 0) {
        const int32_t radius = StationRadiusConstant();
        const int32_t grow = mode_ == 1 ? radius : 2 * radius;
        const AIStationPlan& source = stationPlan_[1];
        int32_t sx = 0, sy = 0;
        if (!GetStationSize(int32_t(source.kind), source.direction & 3, sx, sy)) {
            EndLine();
            return;
        }
        if (mode_ == 1)
            ((source.direction & 1) ? sx : sy) -= 2;
        const int32_t x = int32_t(source.x), y = int32_t(source.y);
        const int32_t keepAway[4] = {x - grow, y - grow, x + sx - 1 + grow, y + sy - 1 + grow};
        if (!FindStationSite(x, y, stationPlan_[2], keepAway))
            return;
    }
    if (mode_ != 1 && state_ != kLineDone) {
        for (const AIBuiltLine& line : builtLines_) {
            const bool same =
                line.source == stationPlan_[1].stationId && line.destination == stationPlan_[2].stationId;
            const bool reverse = (product_ == kProductPassengers || product_ == kProductMail) &&
                                 line.source == stationPlan_[2].stationId &&
                                 line.destination == stationPlan_[1].stationId;
            if (line.product == product_ && (same || reverse) && stationPlan_[1].stationId != 0) {
                EndLine();
                return;
            }
        }
    }
}

void AIPlayer::FreeLoadAreas() {
    // Reused stations whose loading areas are all off the network must be
    // able to grow one size, which adds a loading area. They grow only once
    // the line has passed its trial (state 8): a line given up before would
    // leave them enlarged, and paid for, to no end.
    for (int i = 0; i < 3; ++i) {
        const AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId == 0 || plan.loadArea != 0 || LoadAreaOnRoute(plan) != 0)
            continue;
        const Station* station = GetStation(plan.stationId);
        if (!station || !CanRaise(*station)) {
            EndLine();
            return;
        }
    }
    state_ = kBuildLine;
}

bool AIPlayer::EndTile(const AIStationPlan& plan, int32_t& x, int32_t& y) const {
    LayoutTile tile;
    const bool found = mode_ == 1
                           ? GetLayoutLoadPoint(int32_t(plan.kind), std::max<uint32_t>(plan.loadArea, 1),
                                                RotationMask(plan), int32_t(plan.x), int32_t(plan.y), tile)
                           : GetLayoutPoint(int32_t(plan.kind), 0, RotationMask(plan), int32_t(plan.x),
                                            int32_t(plan.y), tile);
    if (!found)
        return false;
    x = tile.x;
    y = tile.y;
    return true;
}

uint32_t AIPlayer::RouteRow() const {
    return mode_ == 1 ? railRouteType_ : roadRouteType_;
}

int32_t AIPlayer::RouteSearchMargin() const {
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    const float reach = float(row ? row->MaxLengthOfWay : 0) * GetProductionOutputModifier();
    // Kept well inside the map's coordinates, whatever the table says.
    return reach > 0.0f ? int32_t(std::min(reach, 65536.0f)) : 0;
}

int64_t AIPlayer::PlanRoute(const AIStationPlan& from, const AIStationPlan& to,
                            const std::vector<PlannedTile>* layFirst, std::vector<PlannedTile>* tiles) {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!EndTile(from, ax, ay) || !EndTile(to, bx, by) || RouteRow() == 0)
        return kNoWay;
    const int64_t limit = RouteSearchMargin();
    if (Manhattan(ax, ay, bx, by) > limit)
        return kNoWay;
    // The planner is shared with the construction tools: its player and
    // flag are put back and the plan dropped, so that nothing of the trial
    // stays planned.
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    const uint32_t player = planner.player;
    const uint32_t flag = planner.flagWord;
    std::vector<TrialFootprint> footprints;
    for (const AIStationPlan* plan : {&from, &to}) {
        TrialFootprint f;
        if (plan->stationId != 0 || !StationRect(int32_t(plan->kind), RotationMask(*plan), int32_t(plan->x),
                                                 int32_t(plan->y), f.whole))
            continue;
        const bool loadArea = TrialOpenRect(*plan, f.open);
        f.station[0] = f.whole;
        if (loadArea) {
            // The platform's track runs on one tile beyond each end of the
            // loading area, fixed along the platform: a way leaves it only
            // straight on, so the sides are closed along those tiles too.
            const LayoutRect& o = f.open;
            if (o.w >= o.h) {
                f.sides[0] = {o.x - 1, o.y - 1, o.w + 2, 1};
                f.sides[1] = {o.x - 1, o.y + o.h, o.w + 2, 1};
                f.station[1] = {o.x - 1, o.y, o.w + 2, o.h};
            } else {
                f.sides[0] = {o.x - 1, o.y - 1, 1, o.h + 2};
                f.sides[1] = {o.x + o.w, o.y - 1, 1, o.h + 2};
                f.station[1] = {o.x, o.y - 1, o.w, o.h + 2};
            }
        }
        footprints.push_back(f);
    }
    SetRoutePlannerPlayer(GetPlayerIndex(this));
    SetRoutePlannerFlag(1);
    // A way the line lays before this one is not in the map yet: track
    // cannot be trusted to branch off it wherever the trial would, so the
    // trial keeps clear of it but for this way's own ends.
    if (layFirst && mode_ == 1)
        for (const PlannedTile& t : *layFirst)
            if (!(t.x == ax && t.y == ay) && !(t.x == bx && t.y == by)) {
                TrialFootprint f;
                f.whole = {t.x, t.y, 1, 1};
                f.open = {-1, -1, 0, 0};
                footprints.push_back(f);
            }
    AddBuildTilePredicate(TrialFootprintBlocks, &footprints);
    AddPlannedStationPredicate(TrialStationAt, &footprints);
    int64_t cost = PlanRouteToCompletion(ax, ay, bx, by, RouteRow(), kComputerRouteOptions);
    // A way that stands whole already costs nothing and is found all the
    // same: its tiles are planned.
    const size_t steps = PlannedRouteTiles().size();
    // The plan is checked under the same tests: without them the check
    // could take a bridge from a planned platform's end where the search
    // did not, and then refuse the way's turn on that bridge's ramp.
    if (cost < 0 || steps == 0 || !ValidatePlannedRoute() || int64_t(steps) > limit)
        cost = kNoWay;
    RemovePlannedStationPredicate(TrialStationAt, &footprints);
    RemoveBuildTilePredicate(TrialFootprintBlocks, &footprints);
    if (tiles)
        *tiles = cost >= 0 ? PlannedRouteTiles() : std::vector<PlannedTile>{};
    planner.plannedType = 0;
    SetRoutePlannerFlag(flag);
    SetRoutePlannerPlayer(player);
    return cost;
}

bool AIPlayer::WindsToASharedSource(const AIStationPlan& from, const AIStationPlan& to, size_t steps) const {
    const int32_t self = int32_t(GetPlayerIndex(this));
    bool shared = false;
    for (const Station* station : AllStations())
        shared = shared || (station->GetOwner() != self &&
                            station->GetLinkedBuildings().count(ObjectHandle(from.objectId)) != 0);
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!shared || !EndTile(from, ax, ay) || !EndTile(to, bx, by))
        return false;
    return int64_t(steps) > 2 * int64_t(Manhattan(ax, ay, bx, by)) + StationRadiusConstant();
}

bool AIPlayer::PostUpgrade(AIStationPlan& plan) {
    const Station* station = GetStation(plan.stationId);
    if (!station)
        return false;
    const int32_t next = GetStationUpgradeIndex(station->GetKind(), 0);
    int32_t ox = 0, oy = 0;
    if (next < 0 || !CanUpgradeStation({station->GetId(), next}, int32_t(GetPlayerIndex(this)), &ox, &oy))
        return false;
    StationUpgradeCommand upgrade(station->GetId(), uint32_t(next), uint32_t(ox), uint32_t(oy));
    Post(upgrade);
    // The larger kind's new loading area is the one the line uses.
    plan.loadArea = GetLoadAreaCountForKind(station->GetKind()) + 1;
    plan.kind = uint32_t(next);
    plan.x = uint32_t(ox);
    plan.y = uint32_t(oy);
    return true;
}

bool AIPlayer::CanRaise(const Station& station) const {
    const int32_t next = GetStationUpgradeIndex(station.GetKind(), 0);
    return next >= 0 && CanUpgradeStation({station.GetId(), next}, int32_t(GetPlayerIndex(this)));
}

bool AIPlayer::TrialOpenRect(const AIStationPlan& plan, LayoutRect& open) const {
    int32_t ex = 0, ey = 0;
    EndTile(plan, ex, ey);
    open = {ex, ey, 1, 1};
    LayoutRect area;
    if (mode_ != 1 || !GetLayoutLoadArea(int32_t(plan.kind), std::max<uint32_t>(plan.loadArea, 1),
                                         RotationMask(plan), int32_t(plan.x), int32_t(plan.y), area))
        return false;
    open = area;
    return true;
}

void AIPlayer::ClearTrialSite(const AIStationPlan& plan, MapCellKeeper& keeper) {
    LayoutRect site;
    if (!StationRect(int32_t(plan.kind), RotationMask(plan), int32_t(plan.x), int32_t(plan.y), site))
        return;
    WorldMap& map = GetWorldMap();
    // The connection updates of the ways next to the site reach one tile
    // beyond them.
    keeper.KeepRect(site.x - 2, site.y - 2, site.x + site.w + 2, site.y + site.h + 2);
    map.SetMarkedRect(site.x, site.y, site.x + site.w, site.y + site.h);
    LayoutRect open;
    TrialOpenRect(plan, open);
    std::vector<std::array<uint32_t, 2>> reset;
    for (int32_t y = std::max(site.y, 0); y < site.y + site.h; ++y)
        for (int32_t x = std::max(site.x, 0); x < site.x + site.w; ++x) {
            const uint32_t ux = uint32_t(x), uy = uint32_t(y);
            if (!map.InMap(ux, uy))
                continue;
            if (map.GetCellKind(ux, uy) == kCellDecoration) {
                map.RemoveDecorationAt(ux, uy);
            } else if (map.GetCellKind(ux, uy) == kCellRoute && !Inside(open, ux, uy)) {
                map.SetRouteKindAndClear(ux, uy, 0);
                reset.push_back({ux, uy});
            }
        }
    // The ways that led onto a reset tile end before it now.
    for (const auto& [x, y] : reset)
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
            if (!map.InMap(nx, ny) || map.GetCellKind(nx, ny) != kCellRoute)
                continue;
            if (map.GetTrackDirections(nx, ny) != 0)
                map.UpdateTrackConnections(nx, ny);
            if (map.GetRoadDirections(nx, ny) != 0)
                map.UpdateRoadConnections(nx, ny);
        }
}

int64_t AIPlayer::TrialStation(AIStationPlan& plan, bool& ok) {
    if (plan.stationId != 0) {
        const Station* station = GetStation(plan.stationId);
        if (!station) {
            ok = false;
            return 0;
        }
        if (plan.loadArea != 0 || LoadAreaOnRoute(plan) != 0)
            return 0;
        const int32_t next = GetStationUpgradeIndex(station->GetKind(), 0);
        int32_t ox = 0, oy = 0;
        if (next < 0 ||
            !CanUpgradeStation({station->GetId(), next}, int32_t(GetPlayerIndex(this)), &ox, &oy)) {
            ok = false;
            return 0;
        }
        // The trial's way reaches the loading area the station will grow.
        const int64_t cost = GetStationUpgradeCost({station->GetId(), next});
        plan.loadArea = GetLoadAreaCountForKind(station->GetKind()) + 1;
        plan.kind = uint32_t(next);
        plan.x = uint32_t(ox);
        plan.y = uint32_t(oy);
        return cost;
    }
    int32_t clearing = 0;
    if (!CanPlaceStation(int32_t(plan.kind), RotationMask(plan), int32_t(plan.x), int32_t(plan.y),
                         int32_t(GetPlayerIndex(this)), clearing)) {
        ok = false;
        return 0;
    }
    return StationCost(int32_t(plan.kind));
}

void AIPlayer::BuildLine() {
    // The trial: the new stations' sites cleared as building them would
    // clear them, the stations priced where they would stand and the way
    // between them planned and priced, but nothing built. Afterwards the
    // map is put back as it was: the kept cells restored, and the change
    // log, once deleted, places the removed decorations again.
    WorldMap& map = GetWorldMap();
    MapChangeLog* log = map.CreateMapChangeLog();
    MapCellKeeper keeper(map);
    int32_t marked[4] = {};
    map.GetMarkedRect(marked[0], marked[1], marked[2], marked[3]);
    int64_t cost = 0;
    bool ok = true;
    std::vector<PlannedTile> feederTiles;
    // The plans as the line would find them: a reused station grown.
    AIStationPlan trial[3] = {stationPlan_[0], stationPlan_[1], stationPlan_[2]};
    auto station = [&](AIStationPlan& plan) {
        cost += TrialStation(plan, ok);
        if (ok && plan.stationId == 0)
            ClearTrialSite(plan, keeper);
    };
    if (reuseEnd_ == 1 || reuseEnd_ == 2) {
        station(trial[0]);
        if (ok)
            station(trial[reuseEnd_]);
        if (ok) {
            const int64_t feeder = PlanRoute(trial[0], trial[reuseEnd_], nullptr, &feederTiles);
            ok = feeder != kNoWay;
            cost += std::max<int64_t>(feeder, 0);
        }
    }
    for (uint32_t i = 1; i <= 2 && ok; ++i)
        if (i != reuseEnd_)
            station(trial[i]);
    if (ok) {
        std::vector<PlannedTile> way;
        const int64_t route = PlanRoute(trial[1], trial[2], &feederTiles, &way);
        // Track that stands whole between the two stations carries the
        // company's trains already: one more train there would meet them
        // head-on on its single track. A road takes further vehicles.
        ok = route > 0 || (route == 0 && mode_ != 1);
        cost += std::max<int64_t>(route, 0);
        ok = ok && !WindsToASharedSource(trial[1], trial[2], way.size());
    }
    keeper.Restore();
    map.SetMarkedRect(marked[0], marked[1], marked[2], marked[3]);
    map.DeleteMapChangeLog(log);
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    // A company that may invest nothing invests as if it had no limit.
    const float invest = row && row->MaxInvestOfCapital > 0 ? float(row->MaxInvestOfCapital) : 100.0f;
    const int64_t needed = int64_t(float(cost) * 100.0f / invest);
    if (ok && (needed <= GetMoney() || ignoreMoney_)) {
        state_ = kUpgradeStations;
        return;
    }
    // A line that failed for another reason than money tries the other
    // transport mode next. A company whose money is not looked at (its
    // first line) never fails for money: were it kept to the mode, a first
    // line that cannot be built in it would be tried in it for ever.
    const int64_t compared = ok ? needed : cost;
    if (compared <= GetMoney() || ignoreMoney_) {
        nextMode_ = mode_ == 1 ? 0 : 1;
        if (!FailedThisYear(stationPlan_[1].objectId, stationPlan_[2].objectId))
            failedLines_.push_back({stationPlan_[1].objectId, stationPlan_[2].objectId, mode_});
    }
    EndLine();
}

void AIPlayer::UpgradeStations() {
    routesAwaited_ = 0;
    routeRefused_ = 0;
    // A reused station keeps the loading area it was given (state 6), else
    // takes the first one on a way, else grows one size for a new one.
    auto reuse = [this](AIStationPlan& plan) {
        if (plan.loadArea == 0)
            plan.loadArea = LoadAreaOnRoute(plan);
        if (plan.loadArea == 0)
            PostUpgrade(plan);
    };
    if (reuseEnd_ != 0)
        reuse(stationPlan_[0]);
    for (int i = 1; i <= 2; ++i) {
        AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId != 0) {
            reuse(plan);
            continue;
        }
        if (mode_ == 1) {
            BuildStationCommand build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
            Post(build);
        } else {
            BuildStationCommand25 build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
            Post(build);
        }
        plan.loadArea = 1;
    }
}

void AIPlayer::PostRoute(AIStationPlan& from, AIStationPlan& to) {
    if (from.stationId != 0 && from.loadArea == 0)
        from.loadArea = std::max<uint32_t>(LoadAreaOnRoute(from), 1);
    if (to.stationId != 0 && to.loadArea == 0)
        to.loadArea = std::max<uint32_t>(LoadAreaOnRoute(to), 1);
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!EndTile(from, ax, ay) || !EndTile(to, bx, by))
        return;
    ComputerRouteCommand route(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by), uint16_t(RouteRow()),
                               kComputerRouteOptions);
    Post(route);
    if (game_)
        ++routesAwaited_;
}

void AIPlayer::OnCommandResult(const GameCommand& command, const CommandOutcome& outcome) {
    if (command.GetTypeId() != ComputerRouteCommand::kTypeId)
        return;
    if (routesAwaited_ > 0)
        --routesAwaited_;
    if (!outcome.accepted)
        routeRefused_ = 1;
}

void AIPlayer::TakeBackLine(const uint32_t (&builtStations)[2]) {
    TakeBackLaidRuns(GetPlayerIndex(this));
    for (const uint32_t id : builtStations)
        if (id != 0) {
            DemolishStationCommand demolish(id);
            Post(demolish);
            takenDown_.push_back(id);
        }
    routesAwaited_ = 0;
    routeRefused_ = 0;
    EndLine();
}

void AIPlayer::Connect() {
    if (reuseEnd_ == 1 || reuseEnd_ == 2) {
        // The feeder from the company's network first; the next step
        // joins the line's own two stations.
        PostRoute(stationPlan_[0], stationPlan_[reuseEnd_]);
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        if (EndTile(stationPlan_[0], ax, ay) && EndTile(stationPlan_[reuseEnd_], bx, by))
            GameLog("computer company %u: a feeder from its station at %d %d to its new one at %d %d",
                    GetPlayerIndex(this), ax, ay, bx, by);
        reuseEnd_ = 0;
        return;
    }
    PostRoute(stationPlan_[1], stationPlan_[2]);
    state_ = kVerify;
}

void AIPlayer::Verify() {
    // The stations built for the line, found where they were planned.
    uint32_t built[2] = {0, 0};
    const AIStationPlan* missing = nullptr;
    for (int i = 1; i <= 2; ++i) {
        const AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId != 0)
            continue;
        if (const Station* station = OwnStationAt(GetPlayerIndex(this), plan))
            built[i - 1] = station->GetId();
        else if (!missing)
            missing = &plan;
    }
    if (missing) {
        // Commands take a few ticks to be carried out: the company waits
        // for its stations before it calls the build failed.
        if (++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
            return;
        vehicleWaitSteps_ = 0;
        WorldWarning("Station existiert nicht\n  Type: %u, X: %u, Y: %u, Direction (index): %u",
                     missing->kind, missing->x, missing->y, missing->direction);
        TakeBackLine(built);
        return;
    }
    // The answer to its route commands, which come after the stations.
    if (routesAwaited_ > 0 && ++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
        return;
    vehicleWaitSteps_ = 0;
    if (routeRefused_) {
        WorldWarning("AIPlayer::Verify(): the line's way was refused; its new stations and track are "
                     "taken back");
        TakeBackLine(built);
        return;
    }
    routesAwaited_ = 0;
    for (int i = 1; i <= 2; ++i)
        if (built[i - 1] != 0)
            stationPlan_[i].stationId = built[i - 1];
    ignoreMoney_ = 0;
    ForgetLaidRuns(GetPlayerIndex(this));
    state_ = kRouteWait;
}

bool AIPlayer::StateRouteWait() {
    // The construction workers are still laying this company's way: the
    // others take their turns meanwhile.
    if (IsConstructionPending(GetPlayerIndex(this), RouteRow())) {
        NextTurn();
        return false;
    }
    if (mode_ != 1)
        builtLines_.push_back({stationPlan_[1].stationId, stationPlan_[2].stationId, product_});
    if (!lineCandidates_.empty())
        lineCandidates_.erase(lineCandidates_.begin());
    // The next line takes the other mode; a chain with further members
    // goes on in this one.
    if (lineCandidates_.size() < 2)
        nextMode_ = mode_ == 1 ? 0 : 1;
    state_ = kExtensions;
    return true;
}

void AIPlayer::BuildStationExtentions() {
    const VehicleRow* vehicle = VehicleTable::Find(int32_t(vehicleType_));
    // A water tank where the engine takes water on its way.
    const bool fuel =
        vehicle && (vehicle->WaterDemandPerSquare > 0.0f || vehicle->VehicleType == kSteamEngineClass);
    for (int i = 1; i <= 2; ++i) {
        const Station* station = GetStation(stationPlan_[i].stationId);
        const StationRow* row = station ? StationTable::Find(station->GetKind()) : nullptr;
        if (!row)
            continue;
        ForEachExtension(*row, [&](int32_t extension, uint32_t bit) {
            const bool wanted = (bit == 8 && Difficulty() != 0) || (bit == 16 && mode_ == 1 && fuel);
            if (wanted && !station->HasExtensionType(bit)) {
                BuildStationExtentionCommand build(station->GetId(), uint32_t(extension));
                Post(build);
            }
        });
    }
    state_ = kBuyVehicle;
}

void AIPlayer::BuyVehicle() {
    // A line whose track is being converted for the engine: the workers
    // first, while the others take their turns. When the track never comes
    // to carry it, the old vehicle runs on.
    if (mode_ == 1 && NeedsConvertedTrack(vehicleType_) && !LineCarries(vehicleType_)) {
        const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
        if (row && IsConstructionPending(GetPlayerIndex(this), ConversionRow(row->VehicleType))) {
            NextTurn();
            return;
        }
        if (++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
            return;
        vehicleWaitSteps_ = 0;
        std::erase_if(retiredVehicles_, [this](uint32_t id) {
            auto* old = dynamic_cast<Vehicle*>(MovingObjectFromId(id));
            return lineSchedule_ != -1 && old && old->GetSchedule() &&
                   old->GetSchedule()->GetId() == lineSchedule_;
        });
        lineSchedule_ = -1;
        state_ = kLineDone;
        return;
    }
    BuyVehicleCommand buy(vehicleType_, vehicleVariant_, 1, 0);
    Post(buy);
    state_ = kMakeSchedule;
}

uint32_t AIPlayer::LoadUnits() const {
    const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
    if (!row)
        return 1;
    // An engine that names no capacity pulls as many waggons as the stop's
    // product slots hold, as far as its power goes.
    const uint32_t most = row->Capacity > 0
                              ? uint32_t(std::min(row->Capacity, int32_t(StopRecord::kProductSlots)))
                              : uint32_t(StopRecord::kProductSlots);
    if (row->CanMultiTraktion == 2)
        return most;
    float power = float(row->TractivePower);
    const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
    if (Difficulty() != 0 && limits)
        power = float(int64_t(float(limits->MaxStrainOfVehicles) / 100.0f * power));
    // The weight one unit of the product puts on the vehicle: the product,
    // a coach's passengers, and a train's waggon.
    const ProductRow* product = ProductTable::Find(product_);
    const WaggonsRow* waggon = WaggonsTable::Find(WaggonTypeFor(int32_t(vehicleType_), product_));
    float weight = product ? product->ProductWeight : 0.0f;
    if (product_ == kProductPassengers && waggon)
        weight *= float(waggon->PassengerCapacity);
    if (row->ConnectionType == 1 && waggon)
        weight += waggon->Weight;
    // No weight sets no limit but the vehicle's own.
    if (weight <= 0.0f)
        return most;
    const float units = power / weight;
    return units >= float(most) ? most : std::max<uint32_t>(uint32_t(units), 1);
}

void AIPlayer::MakeSchedule() {
    const uint32_t v = WaitingVehicle();
    if (v == 0) {
        // The purchase has not been carried out yet. Posting it again would
        // buy twice once both arrive, so the company waits, but not for
        // ever: a purchase that never comes ends the line.
        if (++vehicleWaitSteps_ > kMaxCommandWaitSteps) {
            vehicleWaitSteps_ = 0;
            EndLine();
        }
        return;
    }
    vehicleWaitSteps_ = 0;
    const bool copied = lineSchedule_ != -1;
    std::unique_ptr<VehicleSchedule> form;
    if (copied) {
        // A replacement runs the old vehicle's schedule.
        const VehicleSchedule* old = lineSchedule_ >= 0 ? GetSchedule(uint32_t(lineSchedule_)) : nullptr;
        if (!old || old->GetStationStopCount() < 2) {
            lineSchedule_ = -1;
            EndLine();
            return;
        }
        form = CopySchedule(*old, v);
        // A schedule of its own: the old vehicle leaves the old one below
        // and, idle, is sold.
        form->SetId(-1);
        form->SetVehicle(v);
    } else {
        form = std::make_unique<VehicleSchedule>(mode_ == 1, v);
        form->SetMode(mode_);
        form->InsertStationStop(0, stationPlan_[1].stationId, v,
                                std::max<uint32_t>(stationPlan_[1].loadArea, 1));
        form->InsertStationStop(1, stationPlan_[2].stationId, v,
                                std::max<uint32_t>(stationPlan_[2].loadArea, 1));
        // A train needs a loading area it can reach at both ends. A line
        // whose way did not join them ends here, and the idle vehicle
        // bought for it is sold again.
        for (uint32_t n = 0; n < 2 && mode_ == 1; ++n) {
            const int32_t stop = form->StationStopIndex(n);
            if (stop < 0 || form->GetStopLoadPoint(uint32_t(stop)) == 0) {
                WorldWarning("AIPlayer::MakeSchedule()  Source Terminal can't be connected to terminal!");
                SellVehicleCommand sell(v, 0);
                Post(sell);
                EndLine();
                return;
            }
        }
        const uint32_t units = LoadUnits();
        const bool both = product_ == kProductPassengers || product_ == kProductMail;
        std::array<int32_t, StopRecord::kProductSlots> loads;
        loads.fill(-1);
        std::fill(loads.begin(), loads.begin() + units, product_);
        form->SetProducts(0, StopRecord::kProductSlots, loads);
        if (both)
            form->SetWaitOption4(0, 4);
        else if (mode_ == 1)
            form->SetWaitOption2(0, 2);
        // Passengers and mail come back; freight is only carried out.
        std::array<int32_t, StopRecord::kProductSlots> back;
        back.fill(-1);
        if (both)
            back = loads;
        form->SetProducts(1, StopRecord::kProductSlots, back);
        form->SetWaitOption4(1, 4);
    }
    std::array<uint32_t, VehicleSchedule::kSettingsWords> settings{};
    settings[0] = v;
    form->SetSettingsBlock(settings);
    std::vector<uint8_t> flat;
    if (form->WriteFlat(flat, kMaxPayloadSize)) {
        SetScheduleCommand set(v, flat);
        Post(set);
    }
    if (copied) {
        DeleteScheduleCommand drop{uint32_t(lineSchedule_)};
        Post(drop);
        state_ = kWaitForVehicles;
    } else {
        ++scheduleCounter_;
        state_ = scheduleCounter_ < vehicleCount_ ? kBuyVehicle : kWaitForVehicles;
    }
    lineSchedule_ = -1;
}

void AIPlayer::WaitForVehicles() {
    if (WaitingVehicle() == 0 || ++vehicleWaitSteps_ > kMaxCommandWaitSteps) {
        vehicleWaitSteps_ = 0;
        state_ = kLineDone;
    }
}

bool AIPlayer::ReplaceVehicle(std::vector<uint32_t>& list, bool replace) {
    const uint32_t id = list.front();
    auto* vehicle = dynamic_cast<Vehicle*>(MovingObjectFromId(id));
    const VehicleSchedule* schedule = vehicle ? vehicle->GetSchedule() : nullptr;
    // The schedule's first stop must name a station and a product, and a
    // second stop must follow, for the copy to run a line.
    const int32_t product =
        schedule && schedule->GetStationStopCount() >= 2 ? schedule->GetProduct(0, 0) : -1;
    if (!schedule || product < 0) {
        list.erase(list.begin());
        return false;
    }
    const VehicleRow* oldRow = VehicleTable::Find(vehicle->GetTypeIndex());
    product_ = product;
    mode_ = vehicle->GetConnectionType() == 1 ? 1 : 0;
    // A better engine may need the line's track converted: first with such
    // engines on offer, then, when the track cannot be converted, without.
    const bool canConvert = mode_ == 1 && TrackConversionForComputers() != nullptr;
    int64_t needed = 0;
    for (bool convertible : {true, false}) {
        if (convertible && !canConvert)
            continue;
        // No road vehicle on sale carries the line's goods any more, or no
        // engine is on sale at all: the old one runs on.
        bool onSale = false;
        const bool carries = ChooseVehicleType(convertible, &onSale);
        if (!onSale || (!carries && mode_ != 1)) {
            list.erase(list.begin());
            return false;
        }
        const VehicleRow* newRow = VehicleTable::Find(int32_t(vehicleType_));
        // One vehicle takes the old one's place.
        vehicleCount_ = 1;
        needed =
            int64_t(GetVehiclePrice(int32_t(vehicleType_), GetPlayerIndex(this))) * int64_t(vehicleCount_);
        if (!replace) {
            const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
            auto ratio = [](const VehicleRow* row) {
                return row && row->TravelTimeMsPerSquare > 0
                           ? float(row->TractivePower) / float(row->TravelTimeMsPerSquare)
                           : 0.0f;
            };
            const float r = ratio(oldRow);
            const float better = float(limits ? limits->IncreasedEfficiencyToUpdate : 0) * r / 100.0f + r;
            // Only a type on sale that carries the line's goods renews.
            if (!carries || !newRow || ratio(newRow) < better) {
                list.erase(list.begin());
                return false;
            }
            const float invest =
                limits && limits->MaxInvestOfCapital > 0 ? float(limits->MaxInvestOfCapital) : 100.0f;
            needed = int64_t(float(needed) * 100.0f / invest);
        }
        if (!convertible || !NeedsConvertedTrack(vehicleType_))
            break;
        // The conversion is bought only together with the engine.
        const TrackConversionResult conversion =
            ConvertLineTrack(*schedule, oldRow ? oldRow->VehicleType : 0, needed);
        if (conversion.outcome == TrackConversionOutcome::Impossible)
            continue;
        if (conversion.outcome == TrackConversionOutcome::TooDear) {
            WaitMonths(1, kIdle);
            return false;
        }
        needed += conversion.cost;
        break;
    }
    if (needed > GetMoney()) {
        WaitMonths(1, kIdle);
        return false;
    }
    lineSchedule_ = schedule->GetId();
    for (uint32_t n = 0; n < 2; ++n) {
        AIStationPlan& plan = stationPlan_[n + 1];
        plan = AIStationPlan{};
        const Station* station = schedule->GetStationOfStop(n);
        if (station)
            TakeStation(plan, *station);
        const int32_t stop = schedule->StationStopIndex(n);
        plan.loadArea = stop >= 0 ? schedule->GetStopLoadPoint(uint32_t(stop)) : 0;
    }
    retiredVehicles_.push_back(id);
    list.erase(list.begin());
    state_ = kExtensions;
    return true;
}

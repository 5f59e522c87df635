// The computer company's line: choosing what to connect, the station sites,
// the construction through commands and the vehicles with their schedule.
#include "ai/ai_player.h"

#include "data/generated/tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "transport/route_construction.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kFindLineAttempts = 100;
constexpr int32_t kMinTownPopulation = 6000;
constexpr int32_t kMaxTownDistance = 201;
constexpr uint32_t kMaxVehiclesPerLine = 10;
// State steps that the company waits for its posted commands to be carried
// out (stations, purchases, schedules) before it gives the line up.
constexpr uint32_t kMaxCommandWaitSteps = 200;

uint32_t Draw() {
    return GameRandomStream().Next();
}

int32_t Manhattan(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return std::abs(ax - bx) + std::abs(ay - by);
}

Factory* FactoryOf(uint32_t id) {
    return dynamic_cast<Factory*>(BuildingFromId(id));
}

// The first station kind of the mode (1 rail, otherwise road).
int32_t StationKindOf(uint32_t mode) {
    const int32_t wanted = mode == 1 ? 1 : 0;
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

} // namespace

int64_t AIPlayer::StationCost() const {
    const int32_t kind = StationKindOf(mode_);
    if (kind < 0)
        return 0;
    int64_t cost = GetStationPrice(kind, uint32_t(std::max(GetCurrentGrafikSet(kind), 0)));
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return cost;
    // The kind's extensions, up to the first -1.
    const ValueTable& list = row->PossibleExtentions;
    for (uint32_t r = 0; r < list.RowCount(); ++r) {
        for (uint32_t c = 0; c < list.ColumnCount(); ++c) {
            const int32_t extension = int32_t(list.CellOr(c, r, -1.0f));
            if (extension < 0)
                return cost;
            const StationExtentionRow* e = StationExtentionTable::Find(extension);
            if (!e || e->Type < 0 || e->Type > 30)
                continue;
            const uint32_t bit = 1u << e->Type;
            if ((bit == 16 && mode_ == 1) || (bit == 8 && Difficulty() != 0))
                cost += GetStationExtentionPrice(extension);
        }
    }
    return cost;
}

void AIPlayer::ChooseRouteTypes() {
    roadRouteType_ = 0;
    railRouteType_ = 0;
    for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->IsBridge != 0)
            continue;
        if (r->RouteType == 2 && roadRouteType_ == 0)
            roadRouteType_ = uint32_t(row);
        if (r->RouteType == 1 && railRouteType_ == 0)
            railRouteType_ = uint32_t(row);
    }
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
            int64_t(factory->GetOutputs().begin()->second.reserve) < int64_t(row->MinResourceLeft))
            continue;
        factoryIndex_[uint32_t(factory->GetTypeIndex())].push_back(factory->GetId());
    }
}

bool AIPlayer::FreightSearch(int32_t r) {
    const FactoryLinesRow* row = FactoryLinesTable::Find(r);
    if (!row || row->Members.RowCount() < 2)
        return false;
    for (uint32_t i = 0; i < row->Members.RowCount(); ++i) {
        auto found = factoryIndex_.find(uint32_t(row->Members.CellOr(0, i, -1.0f)));
        if (found == factoryIndex_.end() || found->second.empty())
            return lineCandidates_.size() >= 2;
        std::vector<uint32_t> choice;
        if (i == 0) {
            choice = found->second;
        } else {
            MapObject* last = BuildingFromId(lineCandidates_.back());
            if (!last)
                return lineCandidates_.size() >= 2;
            int32_t lx = 0, ly = 0;
            last->GetPosition(lx, ly);
            for (uint32_t id : found->second) {
                MapObject* object = BuildingFromId(id);
                if (!object)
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
    std::vector<Factory*> partners;
    for (const auto& [destination, count] : waiting) {
        Factory* other = FactoryOf(destination);
        if (!other || other->GetFactoryTyp() == 6 || other == first)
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

void AIPlayer::FindLine() {
    const uint32_t rows = uint32_t(std::max(FactoryLinesTable::RowCount(), 0));
    if (lineCandidates_.size() < 2) {
        bool found = false;
        for (uint32_t attempt = 0; attempt < kFindLineAttempts && !found; ++attempt) {
            product_ = -1;
            lineCandidates_.clear();
            const uint32_t r = Draw() % (rows + 2);
            if (r < rows)
                found = FreightSearch(int32_t(r));
            else
                found = TownSearch(r == rows ? kProductPassengers : kProductMail);
            // Rail lines are left to a later version: a rail choice is
            // dropped and the next line is a road line.
            if (found && mode_ == 1)
                found = false;
        }
        if (!found || lineCandidates_.size() < 2) {
            WorldWarning("Keine Linie gefunden");
            lineCandidates_.clear();
            nextMode_ = 0;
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
            nextMode_ = 0;
            WaitMonths(1, kIdle);
            return;
        }
        product_ = source->GetOutputs().begin()->first;
    }
}

void AIPlayer::ChooseVehicleType() {
    std::vector<OfferedVehicleType> offered;
    ListAvailableVehicleTypes(mode_ == 1 ? 1 : 0, -1, offered);
    vehicleType_ = 0;
    vehicleVariant_ = 0;
    if (offered.empty())
        return;
    size_t best = 0;
    float bestScore = 0.0f;
    for (size_t i = 0; i < offered.size(); ++i) {
        const VehicleRow* row = VehicleTable::Find(offered[i].type);
        if (!row || row->TravelTimeMsPerSquare <= 0 || product_ < 0 ||
            uint32_t(product_) >= kProductSetBits || !offered[i].products.test(uint32_t(product_)))
            continue;
        const float score = float(row->TractivePower) / float(row->TravelTimeMsPerSquare);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    vehicleType_ = uint32_t(offered[best].type);
    vehicleVariant_ = uint32_t(offered[best].variant);
}

void AIPlayer::PlanVehicles() {
    ChooseVehicleType();
    if (vehicleType_ == 0 && !VehicleTable::Find(0)) {
        EndLine();
        return;
    }
    vehicleCount_ = 1;
    if (mode_ != 1) {
        uint32_t amount = 0;
        if (Factory* source = FactoryOf(stationPlan_[1].objectId); source && source->GetFactoryTyp() == 5) {
            const auto& waiting =
                product_ == kProductPassengers ? source->GetPassengersWaiting() : source->GetMailWaiting();
            auto found = waiting.find(stationPlan_[2].objectId);
            amount = found == waiting.end() ? 0 : found->second;
        }
        const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
        const uint32_t capacity = row ? uint32_t(std::max(row->Capacity, 1)) : 1;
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

bool AIPlayer::FindStationSite(int32_t refX, int32_t refY, AIStationPlan& plan, const int32_t* keepAway) {
    int32_t area[4];
    if (!GetFactoryArea(plan.objectId, area))
        return false;
    const int32_t kind = StationKindOf(mode_);
    if (kind < 0) {
        EndLine();
        return false;
    }
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    const int32_t r = std::max(constants ? int32_t(constants->StationRadius) : 4, 1) - 1;
    const WorldMap& map = GetWorldMap();
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    struct Site {
        int32_t x, y;
        uint32_t rotation;
        int32_t distance;
    };
    std::vector<Site> sites;
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        LayoutRect size;
        if (!StationRect(kind, 1u << rotation, 0, 0, size))
            continue;
        const int32_t sx = size.w, sy = size.h;
        const int32_t hx = (area[2] - area[0]) / 2, hy = (area[3] - area[1]) / 2;
        int32_t x0 = area[0] - sx - r, x1 = area[2] + r + 1, y0 = area[1] - sy - r, y1 = area[3] + r + 1;
        if (rotation == 0)
            x1 = area[0] + hx + 1;
        else if (rotation == 1)
            y1 = area[1] + hy + 1;
        else if (rotation == 2)
            x0 = area[2] - hx - sx;
        else
            y0 = area[3] - hy - sy;
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
                if (keepAway && x + sx + 2 >= keepAway[0] && x <= keepAway[2] && y + sy + 2 >= keepAway[1] &&
                    y <= keepAway[3])
                    continue;
                sites.push_back({x, y, rotation, Manhattan(x, y, refX, refY)});
            }
        }
    }
    std::stable_sort(sites.begin(), sites.end(),
                     [](const Site& a, const Site& b) { return a.distance < b.distance; });
    const uint32_t self = GetPlayerIndex(this);
    // Each try removes its candidate, so the search ends; it is bounded
    // besides, since a big town has many candidates.
    for (uint32_t tries = 0; !sites.empty() && tries < 400; ++tries) {
        const uint32_t i = ChooseBySkill(uint32_t(sites.size()));
        const Site site = sites[i];
        sites.erase(sites.begin() + i);
        int32_t clearing = 0;
        if (!CanPlaceStation(kind, 1u << site.rotation, site.x, site.y, int32_t(self), clearing) ||
            clearing != 0)
            continue;
        plan.x = uint32_t(site.x);
        plan.y = uint32_t(site.y);
        plan.direction = uint8_t(site.rotation);
        plan.kind = uint32_t(kind);
        plan.stationId = 0;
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
        const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
        const int32_t radius = std::max(constants ? int32_t(constants->StationRadius) : 4, 1);
        const int32_t grow = mode_ == 1 ? radius : 2 * radius;
        LayoutRect rect;
        const AIStationPlan& source = stationPlan_[1];
        if (!StationRect(int32_t(source.kind), 1u << source.direction, int32_t(source.x), int32_t(source.y),
                         rect)) {
            EndLine();
            return;
        }
        const int32_t keepAway[4] = {rect.x - grow, rect.y - grow, rect.x + rect.w - 1 + grow,
                                     rect.y + rect.h - 1 + grow};
        if (!FindStationSite(int32_t(source.x), int32_t(source.y), stationPlan_[2], keepAway))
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

bool AIPlayer::RoadEndTile(const AIStationPlan& plan, int32_t& x, int32_t& y) const {
    LayoutTile tile;
    if (!GetLayoutPoint(int32_t(plan.kind), 0, 1u << plan.direction, int32_t(plan.x), int32_t(plan.y), tile))
        return false;
    x = tile.x;
    y = tile.y;
    return true;
}

void AIPlayer::BuildLine() {
    // The trial: both ends must have a road end tile within the company's
    // reach. The costs are not summed up yet; the company can always pay.
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    const int32_t reach = row ? row->MaxLengthOfWay : 0;
    if (!RoadEndTile(stationPlan_[1], ax, ay) || !RoadEndTile(stationPlan_[2], bx, by) ||
        Manhattan(ax, ay, bx, by) > reach) {
        nextMode_ = 0;
        EndLine();
        return;
    }
    state_ = kUpgradeStations;
}

void AIPlayer::UpgradeStations() {
    for (int i = 1; i <= 2; ++i) {
        AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId != 0)
            continue;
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

void AIPlayer::Connect() {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (RoadEndTile(stationPlan_[1], ax, ay) && RoadEndTile(stationPlan_[2], bx, by)) {
        ComputerRouteCommand route(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by),
                                   uint16_t(mode_ == 1 ? railRouteType_ : roadRouteType_), 29);
        Post(route);
    }
    state_ = kVerify;
}

void AIPlayer::Verify() {
    for (int i = 1; i <= 2; ++i) {
        AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId == 0) {
            const Station* station = OwnStationAt(GetPlayerIndex(this), plan);
            // Commands take a few ticks to be carried out: the company
            // waits for its stations before it calls the build failed.
            if (!station && ++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
                return;
            if (!station) {
                vehicleWaitSteps_ = 0;
                WorldWarning("Station existiert nicht\n  Type: %u, X: %u, Y: %u, Direction (index): %u",
                             plan.kind, plan.x, plan.y, plan.direction);
                EndLine();
                return;
            }
            plan.stationId = station->GetId();
        }
    }
    vehicleWaitSteps_ = 0;
    ignoreMoney_ = 0;
    state_ = kRouteWait;
}

bool AIPlayer::StateRouteWait() {
    // The construction workers are still laying this company's way: the
    // others take their turns meanwhile.
    if (IsConstructionPending(GetPlayerIndex(this), mode_ == 1 ? railRouteType_ : roadRouteType_)) {
        NextTurn();
        return false;
    }
    if (mode_ != 1)
        builtLines_.push_back({stationPlan_[1].stationId, stationPlan_[2].stationId, product_});
    if (!lineCandidates_.empty())
        lineCandidates_.erase(lineCandidates_.begin());
    if (lineCandidates_.size() < 2)
        nextMode_ = 0;
    state_ = kExtensions;
    return true;
}

void AIPlayer::BuyVehicle() {
    BuyVehicleCommand buy(vehicleType_, vehicleVariant_, 1, 0);
    Post(buy);
    state_ = kMakeSchedule;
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
    VehicleSchedule form(mode_ == 1, v);
    form.SetMode(mode_);
    form.InsertStationStop(0, stationPlan_[1].stationId, v, std::max<uint32_t>(stationPlan_[1].loadArea, 1));
    form.InsertStationStop(1, stationPlan_[2].stationId, v, std::max<uint32_t>(stationPlan_[2].loadArea, 1));
    const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
    const uint32_t units = std::clamp<uint32_t>(row ? uint32_t(std::max(row->Capacity, 1)) : 1, 1, 64);
    const bool both = product_ == kProductPassengers || product_ == kProductMail;
    std::array<int32_t, StopRecord::kProductSlots> loads;
    loads.fill(-1);
    std::fill(loads.begin(), loads.begin() + std::min<uint32_t>(units, StopRecord::kProductSlots), product_);
    form.SetProducts(0, StopRecord::kProductSlots, loads);
    std::array<int32_t, StopRecord::kProductSlots> back;
    back.fill(-1);
    if (both)
        back = loads;
    form.SetProducts(1, StopRecord::kProductSlots, back);
    std::vector<uint8_t> flat;
    if (form.WriteFlat(flat, kMaxPayloadSize)) {
        SetScheduleCommand set(v, flat);
        Post(set);
    }
    ++scheduleCounter_;
    state_ = scheduleCounter_ < vehicleCount_ ? kBuyVehicle : kWaitForVehicles;
    lineSchedule_ = -1;
}

void AIPlayer::WaitForVehicles() {
    if (WaitingVehicle() == 0 || ++vehicleWaitSteps_ > kMaxCommandWaitSteps) {
        vehicleWaitSteps_ = 0;
        state_ = kLineDone;
    }
}

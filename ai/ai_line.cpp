// The computer company's line chosen: the goods sites worth serving, what
// to connect and whether its track reaches the company's network, and the
// vehicle type and count, with the money they need.
#include "ai/ai_line_parts.h"

#include <optional>

using namespace ai_line_parts;

int64_t AIPlayer::StationCost() const {
    const int32_t kind = StationKindOf(mode_);
    if (!StationTable::Find(kind))
        return 0;
    // No site is chosen, so there is none to ask the build's query at: the
    // station is priced as the build's checks price it where its site
    // needs no clearing.
    return NewStationPrice(OwnWorld(), kind) + ExtensionsCost(kind);
}

int64_t AIPlayer::ExtensionsCost(int32_t kind) const {
    const StationRow* row = StationTable::Find(kind);
    int64_t cost = 0;
    // At the price the extension's command charges.
    if (row)
        ForEachExtension(*row, [&](int32_t extension, uint32_t bit) {
            if ((bit == 16 && mode_ == 1) || (bit == 8 && Difficulty() != 0))
                cost += GetStationExtentionPrice(OwnWorld(), extension);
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
    for (Factory* factory : BuildingsOf<Factory>(OwnWorld(), kFactorySubtype)) {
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

int64_t AIPlayer::ResourceLeft(const Factory& factory) const {
    const float reserve = factory.GetOutputs().empty() ? 0.0f : factory.GetOutputs().begin()->second.reserve;
    if (factory.GetFactoryTyp() != 7)
        return int64_t(reserve);
    // A wood cutter's reserve is only the tree it is felling (none before
    // the first, -1 once none was left): its resource is the wood of the
    // trees in its reach.
    const int64_t wood = FactoryWoodInReach(OwnWorld(), factory);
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

    // ownVehicles: the company's vehicles that have a schedule.
    FreightSearchIndex(World& world, uint32_t self, const std::vector<const Vehicle*>& ownVehicles) {
        for (const Station* station : AllStations(world)) {
            const bool own = station->GetOwner() == int32_t(self);
            for (const auto& [id, mask] : station->GetLinkedBuildings()) {
                served.insert(id);
                if (own)
                    servedByOwn.insert(id);
            }
        }
        for (const Vehicle* v : ownVehicles) {
            const VehicleSchedule* schedule = v->GetSchedule();
            if (schedule->GetStationStopCount() < 2)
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

// What the attempts of one line search read of the world, gathered once:
// nothing changes the world between them (they only draw from the random
// stream), and with thousands of stations and vehicles a walk over them
// all for each of up to a hundred attempts made a search take tens of ms.
struct LineSearchView {
    // The company's vehicles that have a schedule, in the vehicle list's
    // order.
    std::vector<const Vehicle*> ownVehicles;
    // The company's stations of the search's mode, in the station list's
    // order, and whether each may start a line of its network: 0 not asked
    // yet, 1 yes, 2 no.
    std::vector<const Station*> modeStations;
    std::vector<uint8_t> usable;
    // Made by the first freight attempt.
    std::optional<FreightSearchIndex> index;
    World& world;

    LineSearchView(World& searched, uint32_t self, uint32_t mode) : world(searched) {
        for (const Vehicle* v : AllVehicles(world))
            if (uint32_t(v->GetOwner()) == self && v->GetSchedule())
                ownVehicles.push_back(v);
        for (const Station* station : AllStations(world)) {
            const StationRow* row = StationTable::Find(station->GetKind());
            if (uint32_t(station->GetOwner()) == self && row && row->ConnectionType == ConnectionOf(mode))
                modeStations.push_back(station);
        }
        usable.assign(modeStations.size(), 0);
    }

    const FreightSearchIndex& Index(uint32_t self) {
        if (!index)
            index.emplace(world, self, ownVehicles);
        return *index;
    }
};

std::vector<uint32_t> AIPlayer::TownsRunFrom(uint32_t townId, const LineSearchView& view) const {
    // A town is served where the site search finds it: in the station's
    // catchment (a station does not link a town's centre).
    std::map<uint32_t, std::vector<uint32_t>> reach;
    auto served = [this, &reach](const Station& station) -> const std::vector<uint32_t>& {
        auto [it, added] = reach.try_emplace(station.GetId());
        if (added) {
            for (MapObject* building :
                 CollectBuildingsInCatchment(OwnWorld(), station.GetOriginX(), station.GetOriginY(),
                                             station.GetKind(), station.GetRotationIndex()))
                it->second.push_back(building->GetId());
            std::sort(it->second.begin(), it->second.end());
        }
        return it->second;
    };
    std::vector<uint32_t> towns;
    for (const Vehicle* v : view.ownVehicles) {
        const VehicleSchedule* schedule = v->GetSchedule();
        if (schedule->GetStationStopCount() < 2 || (v->GetConnectionType() == 1) != (mode_ == 1) ||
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
        return (line.mode & ~kSiteFailedMark) == mode_ &&
               ((line.source == a && line.destination == b) || (line.source == b && line.destination == a));
    });
}

bool AIPlayer::HasNextMember(const FactoryLinesRow& row, uint32_t sourceId, bool ownSource,
                             const FreightSearchIndex& index) const {
    auto found = factoryIndex_.find(uint32_t(row.Members.CellOr(0, 1, -1.0f)));
    MapObject* source = BuildingFromId(OwnWorld(), sourceId);
    if (found == factoryIndex_.end() || !source)
        return false;
    int32_t sx = 0, sy = 0;
    source->GetPosition(sx, sy);
    for (uint32_t id : found->second) {
        MapObject* object = BuildingFromId(OwnWorld(), id);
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

std::vector<uint32_t> AIPlayer::PreferredSources(const FactoryLinesRow& row,
                                                 const std::vector<uint32_t>& sources,
                                                 LineSearchView& view) const {
    const FreightSearchIndex& index = view.Index(Self());
    std::vector<uint32_t> choice;
    // A source that a station already serves, or that another
    // company plans on, would share its goods with that line: one
    // of its own is taken when there is one. A source the company
    // serves itself comes last, and only towards a next member it
    // does not carry to yet: its goods may feed a further line, but
    // a second line to the same place would only double one it runs.
    // A source with no next member in reach makes no line.
    std::vector<uint32_t> shared, own;
    // On track a later line must start near the company's network
    // (a line both of whose ends lie far from it is refused): the
    // sources within its reach come first, else the preferred
    // sources would lie anywhere on the map and, on a large one,
    // nearly always beyond it. A network with no source in reach
    // takes any, as the first line does.
    const std::vector<const Station*> network =
        mode_ == 1 ? UsableNetworkStations(view) : std::vector<const Station*>{};
    for (const bool inReach : {true, false}) {
        if (inReach && network.empty())
            continue;
        for (uint32_t id : sources) {
            if (inReach && !NearNetwork(OwnWorld(), id, network))
                continue;
            const bool ours = index.servedByOwn.count(id) != 0;
            if (!HasNextMember(row, id, ours, index))
                continue;
            if (ours)
                own.push_back(id);
            else if (index.served.count(id) != 0 || IsPlannedByAnyAI(OwnWorld(), id))
                shared.push_back(id);
            else
                choice.push_back(id);
        }
        if (!choice.empty() || !shared.empty() || !own.empty())
            break;
    }
    if (choice.empty())
        choice = std::move(shared);
    if (choice.empty())
        choice = std::move(own);
    return choice;
}

bool AIPlayer::FreightSearch(int32_t r, LineSearchView& view) {
    const FactoryLinesRow* row = FactoryLinesTable::Find(r);
    if (!row || row->Members.RowCount() < 2)
        return false;
    const FreightSearchIndex& index = view.Index(Self());
    for (uint32_t i = 0; i < row->Members.RowCount(); ++i) {
        auto found = factoryIndex_.find(uint32_t(row->Members.CellOr(0, i, -1.0f)));
        if (found == factoryIndex_.end() || found->second.empty())
            return lineCandidates_.size() >= 2;
        std::vector<uint32_t> choice;
        if (i == 0) {
            choice = PreferredSources(*row, found->second, view);
        } else {
            MapObject* last = BuildingFromId(OwnWorld(), lineCandidates_.back());
            if (!last)
                return lineCandidates_.size() >= 2;
            int32_t lx = 0, ly = 0;
            last->GetPosition(lx, ly);
            for (uint32_t id : found->second) {
                MapObject* object = BuildingFromId(OwnWorld(), id);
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
        lineCandidates_.push_back(choice[Draw(OwnWorld()) % choice.size()]);
    }
    return true;
}

bool AIPlayer::TownSearch(int32_t product, LineSearchView& view) {
    product_ = product;
    auto townFactory = [this](City* city) -> Factory* {
        Factory* f = city ? FactoryOf(OwnWorld(), city->GetCentreFactoryId()) : nullptr;
        return f && f->GetFactoryTyp() != 6 ? f : nullptr;
    };
    std::vector<City*> towns;
    for (int32_t i = 1; i <= GetCityCount(OwnWorld()); ++i) {
        City* city = GetCity(OwnWorld(), i);
        if (city && townFactory(city) && int32_t(city->GetPopulation()) >= kMinTownPopulation)
            towns.push_back(city);
    }
    if (towns.empty())
        return false;
    Factory* first = townFactory(towns[Draw(OwnWorld()) % towns.size()]);
    lineCandidates_.push_back(first->GetId());
    int32_t fx = 0, fy = 0;
    first->GetPosition(fx, fy);
    const auto& waiting =
        product == kProductPassengers ? first->GetPassengersWaiting() : first->GetMailWaiting();
    const std::vector<uint32_t> run = TownsRunFrom(first->GetId(), view);
    std::vector<Factory*> partners;
    for (const auto& [destination, count] : waiting) {
        Factory* other = FactoryOf(OwnWorld(), destination);
        if (!other || other->GetFactoryTyp() == 6 || other == first ||
            std::binary_search(run.begin(), run.end(), other->GetId()))
            continue;
        int32_t x = 0, y = 0;
        other->GetPosition(x, y);
        City* town = GetCity(OwnWorld(), other->GetTownIndex());
        if (Manhattan(x, y, fx, fy) < kMaxTownDistance && town &&
            int32_t(town->GetPopulation()) >= kMinTownPopulation &&
            std::find(partners.begin(), partners.end(), other) == partners.end())
            partners.push_back(other);
    }
    if (partners.empty())
        return false;
    lineCandidates_.push_back(partners[Draw(OwnWorld()) % partners.size()]->GetId());
    return true;
}

bool AIPlayer::IsUsableNetworkStation(const Station& station) const {
    AIStationPlan plan;
    TakeStation(plan, station);
    return LoadAreaOnRoute(OwnWorld(), plan) != 0 || CanRaise(station);
}

bool AIPlayer::IsUsableNetworkStation(LineSearchView& view, size_t i) const {
    if (view.usable[i] == 0)
        view.usable[i] = IsUsableNetworkStation(*view.modeStations[i]) ? 1 : 2;
    return view.usable[i] == 1;
}

std::vector<const Station*> AIPlayer::UsableNetworkStations(LineSearchView& view) const {
    std::vector<const Station*> usable;
    for (size_t i = 0; i < view.modeStations.size(); ++i)
        if (IsUsableNetworkStation(view, i))
            usable.push_back(view.modeStations[i]);
    return usable;
}

bool AIPlayer::NearNetwork(World& world, uint32_t objectId, const std::vector<const Station*>& network) {
    const MapObject* object = BuildingFromId(world, objectId);
    if (!object)
        return false;
    int32_t x = 0, y = 0;
    object->GetPosition(x, y);
    return std::any_of(network.begin(), network.end(), [x, y](const Station* station) {
        return Manhattan(station->GetOriginX(), station->GetOriginY(), x, y) <= kMaxRailNetworkDistance;
    });
}

bool AIPlayer::RailNetworkCheck(LineSearchView& view) {
    const Station* best = nullptr;
    uint32_t bestDistance = UINT32_MAX;
    uint32_t nearEnd = 0;
    const bool any = !view.modeStations.empty();
    for (size_t i = 0; i < view.modeStations.size(); ++i) {
        const Station* station = view.modeStations[i];
        for (uint32_t k = 0; k < 2; ++k) {
            const MapObject* end = BuildingFromId(OwnWorld(), lineCandidates_[k]);
            if (!end)
                continue;
            int32_t ex = 0, ey = 0;
            end->GetPosition(ex, ey);
            const uint32_t d = uint32_t(Manhattan(station->GetOriginX(), station->GetOriginY(), ex, ey));
            if (d >= bestDistance || !IsUsableNetworkStation(view, i))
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

bool AIPlayer::HasVehicleOnSale() {
    // On the road a vehicle that carries the line's goods, passengers or
    // mail; on track any engine.
    const int32_t chosen = product_;
    if (product_ == -1)
        if (Factory* source = FactoryOf(OwnWorld(), lineCandidates_[0]);
            source && !source->GetOutputs().empty())
            product_ = source->GetOutputs().begin()->first;
    bool served = true;
    if (product_ != -1) {
        bool onSale = false;
        const bool carries = ChooseVehicleType(false, &onSale);
        served = onSale && (carries || mode_ == 1);
    }
    product_ = chosen;
    return served;
}

void AIPlayer::FindLine() {
    product_ = -1;
    const uint32_t rows = uint32_t(std::max(FactoryLinesTable::RowCount(), 0));
    if (lineCandidates_.size() < 2) {
        LineSearchView view(OwnWorld(), Self(), mode_);
        bool found = false;
        for (uint32_t attempt = 0; attempt < kFindLineAttempts && !found; ++attempt) {
            product_ = -1;
            lineCandidates_.clear();
            reuseEnd_ = 0;
            for (AIStationPlan& plan : stationPlan_)
                plan = AIStationPlan{};
            const uint32_t r = Draw(OwnWorld()) % (rows + 2);
            if (r < rows)
                found = FreightSearch(int32_t(r), view);
            else
                found = TownSearch(r == rows ? kProductPassengers : kProductMail, view);
            // On track a later line must reach the company's network: one
            // both of whose ends lie too far from it is refused.
            found = found && lineCandidates_.size() >= 2 &&
                    !FailedThisYear(lineCandidates_[0], lineCandidates_[1]) &&
                    (mode_ != 1 || RailNetworkCheck(view));
            // A line that no vehicle on sale can serve would be given up
            // once its vehicles are chosen: the attempt is spent here
            // instead.
            if (found)
                found = HasVehicleOnSale();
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
        Factory* source = FactoryOf(OwnWorld(), lineCandidates_[0]);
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
    ListAvailableVehicleTypes(OwnWorld(), mode_ == 1 ? 1 : 0, -1, offered);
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

bool AIPlayer::CanCarry(const OfferedVehicleType& entry) const {
    // A road vehicle seats passengers and mail in its own seats or in its
    // trailers, as the buy dialog counts them; the product list names
    // freight only. A train's seats are in its waggons, so its engine is
    // taken as it is.
    if (mode_ != 1 && (product_ == kProductPassengers || product_ == kProductMail))
        return GetTypeCapacity(OwnWorld(), entry.type, entry.variant, product_) > 0;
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
        Factory* source = FactoryOf(OwnWorld(), stationPlan_[1].objectId);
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
        const uint32_t capacity = uint32_t(std::max(
            GetTypeCapacity(OwnWorld(), int32_t(vehicleType_), int32_t(vehicleVariant_), product_), 1));
        vehicleCount_ = std::clamp<uint32_t>(amount / capacity, 1, kMaxVehiclesPerLine);
    }
    const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
    const int64_t cost =
        int64_t(float(limits ? limits->MinMoneyToStartSearch : 0) * float(StationCost())) +
        int64_t(GetVehiclePrice(OwnWorld(), int32_t(vehicleType_), Self())) * int64_t(vehicleCount_);
    if (GetMoney() < cost && !ignoreMoney_) {
        WaitMonths(1, kIdle);
        return;
    }
    state_ = kSourceSite;
}

#include "world/catchment.h"

#include "data/generated/economy_tables.h"
#include "world/catchment_parties.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

void FootprintWalker::Set(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0_ = x0;
    y0_ = y0;
    x1_ = x1;
    y1_ = y1;
    cx_ = x0;
    cy_ = y0;
    done_ = 0;
}

void FootprintWalker::Start(FootprintVisitor* visitor) {
    cx_ = x0_;
    cy_ = y0_;
    done_ = 0;
    visitor_ = visitor;
}

bool FootprintWalker::Step(uint32_t budget) {
    if (done_ || x0_ > x1_ || y0_ > y1_) {
        done_ = 1;
        return false;
    }
    for (uint32_t i = 0; i < budget; ++i) {
        if (visitor_)
            visitor_->Visit(cx_, cy_);
        if (++cx_ > x1_) {
            cx_ = x0_;
            if (++cy_ > y1_) {
                done_ = 1;
                return false;
            }
        }
    }
    return true;
}

namespace {

// Visits the tiles of a rectangle grown by `grow` that lie on the map, row
// by row. Called for every station's catchment whenever a town's houses
// change, so the visit is a plain loop rather than a call through a
// visitor and a std::function per tile.
template <typename Visit>
void WalkRect(const MapGrid& map, const TileRect& r, int32_t grow, Visit&& fn) {
    int64_t x0 = int64_t(r.x) - grow, y0 = int64_t(r.y) - grow;
    int64_t x1 = int64_t(r.x) + r.width - 1 + grow, y1 = int64_t(r.y) + r.height - 1 + grow;
    // Only the part on the map can hold anything.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, int64_t(map.GetWidth()) - 1);
    y1 = std::min<int64_t>(y1, int64_t(map.GetHeight()) - 1);
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            fn(int32_t(x), int32_t(y));
}

template <typename Visit>
void WalkRect(const TileRect& r, int32_t grow, Visit&& fn) {
    WalkRect(GetWorldMap(), r, grow, std::forward<Visit>(fn));
}

// The ring of tiles within r of a footprint, the footprint left out.
template <typename Visit>
void WalkRing(const MapGrid& map, const TileRect& r, int32_t grow, Visit&& fn) {
    WalkRect(map, r, grow, [&](int32_t x, int32_t y) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return;
        fn(x, y);
    });
}

template <typename Visit>
void WalkRing(const TileRect& r, int32_t grow, Visit&& fn) {
    WalkRing(GetWorldMap(), r, grow, std::forward<Visit>(fn));
}

TileRect FootprintOf(const Building& b) {
    return {b.GetX(), b.GetY(), b.GetWidth(), b.GetHeight()};
}

MapObject* BuildingOnTile(World& world, int32_t x, int32_t y) {
    const MapBuildingCells& map = world.Map();
    uint32_t id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
    if (id == 0)
        id = map.GetCellBuilding(uint32_t(x), uint32_t(y));
    return BuildingFromId(world, id);
}

// The tiles of the stations' own buildings, which no map cell names: a
// harbour's quay lies between the factories on the land and the water that
// names it, and a factory beside the quay is in its reach.
class StationBuildingTiles {
public:
    StationBuildingTiles() {
        std::vector<Entry> rects;
        for (StationBase* s : BuildingsOf<StationBase>(kStationSubtype)) {
            TileRect r;
            if (s->GetBuildingRect(r))
                AddRect(rects, s, r);
        }
        Fill(rects);
    }
    // From the stations' building rectangles as already read, in the
    // stations' order; a station without buildings has none.
    StationBuildingTiles(const std::vector<StationBase*>& stations, const std::vector<TileRect>& rects,
                         const std::vector<uint8_t>& hasRect) {
        std::vector<Entry> clipped;
        for (size_t i = 0; i < stations.size(); ++i)
            if (hasRect[i])
                AddRect(clipped, stations[i], rects[i]);
        Fill(clipped);
    }
    // The first station listed whose buildings stand on the tile.
    StationBase* At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || uint32_t(x) >= across_ << kShift)
            return nullptr;
        const size_t block = size_t(uint32_t(y) >> kShift) * across_ + (uint32_t(x) >> kShift);
        if (block + 1 >= starts_.size())
            return nullptr;
        for (uint32_t i = starts_[block]; i < starts_[block + 1]; ++i) {
            const Entry& e = entries_[i];
            if (x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1)
                return e.station;
        }
        return nullptr;
    }

private:
    // Made for every station built: the rectangles listed by blocks of
    // 32 x 32 tiles that they cover, each block's in the stations' order.
    static constexpr uint32_t kShift = 5;
    struct Entry {
        int32_t x0, y0, x1, y1;
        StationBase* station;
    };
    static void AddRect(std::vector<Entry>& out, StationBase* s, const TileRect& r) {
        // A damaged layout's rectangle is kept to the map.
        const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.width, GetWorldMap().GetWidth());
        const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.height, GetWorldMap().GetHeight());
        const int64_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        if (x0 < x1 && y0 < y1)
            out.push_back({int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), s});
    }
    template <typename Visit>
    void ForBlocks(const Entry& e, Visit&& visit) const {
        for (uint32_t by = uint32_t(e.y0) >> kShift; by <= uint32_t(e.y1 - 1) >> kShift; ++by)
            for (uint32_t bx = uint32_t(e.x0) >> kShift; bx <= uint32_t(e.x1 - 1) >> kShift; ++bx)
                visit(size_t(by) * across_ + bx);
    }
    void Fill(const std::vector<Entry>& rects) {
        const MapGrid& map = GetWorldMap();
        across_ = (map.GetWidth() + (1u << kShift) - 1) >> kShift;
        const uint32_t down = (map.GetHeight() + (1u << kShift) - 1) >> kShift;
        starts_.assign(size_t(across_) * down + 1, 0);
        for (const Entry& e : rects)
            ForBlocks(e, [this](size_t block) { ++starts_[block + 1]; });
        for (size_t i = 1; i < starts_.size(); ++i)
            starts_[i] += starts_[i - 1];
        entries_.resize(starts_.back());
        std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (const Entry& e : rects)
            ForBlocks(e, [this, &e, &next](size_t block) { entries_[next[block]++] = e; });
    }
    uint32_t across_ = 0;
    std::vector<uint32_t> starts_;
    std::vector<Entry> entries_;
};

// The station a tile belongs to: by its building cell, for a tile without
// one by the station's buildings standing there, else by the area of the
// station found there.
StationBase* StationOfTile(int32_t x, int32_t y, const StationBuildingTiles& buildings) {
    MapBuildingCells& map = GetWorldMap();
    uint32_t id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
    if (id == 0)
        id = map.GetCellBuilding(uint32_t(x), uint32_t(y));
    if (id != 0) {
        MapObject* building = BuildingFromId(id);
        return building ? building->AsStationBase() : nullptr;
    }
    if (StationBase* station = buildings.At(x, y))
        return station;
    if (!Services().stationAtTile)
        return nullptr;
    MapObject* found = Services().stationAtTile(uint32_t(x), uint32_t(y));
    StationBase* station = found ? found->AsStationBase() : nullptr;
    return station && station->AreaContainsTile(x, y) ? station : nullptr;
}

// Whether any building is a station: without one, no tile belongs to a
// station and the walks that look for them can be left out.
bool AnyStationStands() {
    std::vector<MapObject*> buildings;
    GetMapObjects(buildings, kSelectCategory, kCategoryBuilding, 0, 0);
    return std::any_of(buildings.begin(), buildings.end(),
                       [](MapObject* b) { return b->AsStationBase() != nullptr; });
}

TileRect StationLayout(World& world, int32_t x, int32_t y, int32_t stationType, int32_t rotation) {
    const WorldServices& services = world.services;
    if (services.stationLayoutArea)
        return services.stationLayoutArea(stationType, DirectionMask(uint32_t(rotation)), x, y);
    return {x, y, 1, 1};
}

ObjectHandle TownFactoryOfHouse(World& world, const MapObject& house) {
    const WorldServices& services = world.services;
    return services.townFactoryOfHouse ? services.townFactoryOfHouse(house) : 0;
}

ObjectHandle TownFactoryOfHouse(const MapObject& house) {
    return TownFactoryOfHouse(CurrentWorld(), house);
}

void HighlightStationsInRing(const TileRect& footprint) {
    const StationBuildingTiles buildings;
    WalkRing(footprint, StationRadius(), [&buildings](int32_t x, int32_t y) {
        if (StationBase* station = StationOfTile(x, y, buildings))
            station->SetHighlight(1);
    });
}

} // namespace

int32_t StationRadius() {
    const GlobalConstantsRow* row = GlobalConstantsTable::Find(0);
    return row && row->StationRadius > 0 ? row->StationRadius : 0;
}

int32_t TileDistance(TilePoint a, TilePoint b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

bool IsNearAnyTown(int32_t x, int32_t y, int32_t radius) {
    const WorldServices& s = Services();
    if (!s.cityCount || !s.cityCentre)
        return false;
    int32_t count = s.cityCount();
    for (int32_t i = 1; i <= count; ++i) {
        int32_t cx, cy;
        if (s.cityCentre(i, cx, cy) && TileDistance({x, y}, {cx, cy}) < radius)
            return true;
    }
    return false;
}

bool IsBuildingOfSubtypeNear(int32_t x, int32_t y, int32_t subtype, int32_t radius) {
    std::vector<MapObject*> objects;
    GetMapObjects(objects, kSelectCategory | kSelectSubtype, kCategoryBuilding, subtype, 0);
    for (MapObject* o : objects) {
        if (subtype == kStationSubtype) {
            auto* station = dynamic_cast<StationBase*>(o);
            if (!station || !station->InService())
                continue;
        }
        if (TileDistance({x, y}, {o->GetX(), o->GetY()}) < radius)
            return true;
    }
    return false;
}

bool CompareBuildingsBySubtype(ObjectHandle a, ObjectHandle b) {
    auto* ba = dynamic_cast<Building*>(BuildingFromId(a));
    auto* bb = dynamic_cast<Building*>(BuildingFromId(b));
    if (!ba || !bb)
        return false;
    if (ba->GetBuildingSubtype() != bb->GetBuildingSubtype())
        return ba->GetBuildingSubtype() < bb->GetBuildingSubtype();
    return a < b;
}

namespace {

// A station as the last walks of the links saw it: its place, its owner,
// and the stations its neighbour walk found (itself too when found).
struct WalkedStation {
    ObjectHandle id = 0;
    int32_t owner = 0;
    TileRect layout, building;
    bool hasBuilding = false;
    std::vector<ObjectHandle> neighbours;
};

// A factory or storage hall as its last walk saw it.
struct WalkedBuilding {
    ObjectHandle id = 0;
    int32_t owner = 0;
    TileRect rect;
    bool operator==(const WalkedBuilding&) const = default;
};

struct CatchmentLinkState : WorldPart {
    static constexpr WorldPartId kPartId = WorldPartId::TownLinks;
    bool housesChanged = false;
    // Set while the lists below hold what the last walks of the stations'
    // neighbours, factories and halls saw, at this radius; the map's
    // station cells changed since are noted on the map.
    bool walked = false;
    int32_t radius = 0;
    // The stations in the order BuildingsOf gives them; the factories and
    // halls sorted by id.
    std::vector<WalkedStation> stations;
    std::vector<WalkedBuilding> factories, halls;
};

// The stations of the walk's owner on the tiles of the station and the ring
// around it, each once, in the order found.
std::vector<ObjectHandle> WalkNeighbours(StationBase* s, const StationBuildingTiles& buildings) {
    std::vector<ObjectHandle> found;
    WalkRect(s->GetLayoutRect(), 1, [s, &buildings, &found](int32_t x, int32_t y) {
        StationBase* other = StationOfTile(x, y, buildings);
        if (other && other->GetOwner() == s->GetOwner() &&
            std::find(found.begin(), found.end(), other->GetId()) == found.end())
            found.push_back(other->GetId());
    });
    return found;
}

void LinkAsNeighbours(StationBase& s, ObjectHandle other) {
    s.LinkNeighbourStation(other);
    if (MapObject* found = BuildingFromId(other))
        if (StationBase* station = found->AsStationBase())
            station->LinkNeighbourStation(s.GetId());
}

void WalkFactory(FactoryBase* f, int32_t r, const StationBuildingTiles& buildings) {
    WalkRect(FootprintOf(*f), r, [f, &buildings](int32_t x, int32_t y) {
        StationBase* station = StationOfTile(x, y, buildings);
        if (station && (station->GetOwner() == f->GetOwner() || f->GetOwner() == kNeutralOwner))
            station->AddCatchmentLink(f->GetId());
    });
}

void WalkHall(Building* hall, int32_t r, const StationBuildingTiles& buildings) {
    WalkRect(FootprintOf(*hall), r, [hall, &buildings](int32_t x, int32_t y) {
        StationBase* station = StationOfTile(x, y, buildings);
        if (station && station->GetOwner() == hall->GetOwner())
            station->AddCatchmentLink(hall->GetId());
    });
}

template <class B>
std::vector<WalkedBuilding> WalkedBuildingsOf(const std::vector<B*>& buildings) {
    std::vector<WalkedBuilding> out;
    out.reserve(buildings.size());
    for (B* b : buildings)
        out.push_back({b->GetId(), b->GetOwner(), FootprintOf(*b)});
    std::sort(out.begin(), out.end(),
              [](const WalkedBuilding& a, const WalkedBuilding& b) { return a.id < b.id; });
    return out;
}

// Whether the entry stands in the sorted list as it is.
bool WalkedAsItIs(const std::vector<WalkedBuilding>& walked, const WalkedBuilding& now) {
    auto it = std::lower_bound(walked.begin(), walked.end(), now.id,
                               [](const WalkedBuilding& e, ObjectHandle id) { return e.id < id; });
    return it != walked.end() && *it == now;
}

TileRect Grown(const TileRect& r, int32_t grow) {
    return {r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow};
}

bool Meets(const TileRect& a, const TileRect& b) {
    return int64_t(a.x) < int64_t(b.x) + b.width && int64_t(b.x) < int64_t(a.x) + a.width &&
           int64_t(a.y) < int64_t(b.y) + b.height && int64_t(b.y) < int64_t(a.y) + a.height;
}

// Where a tile may belong to another station than at the last walks: the
// places of the stations built, moved or taken since, and the blocks of
// the map whose station cells changed.
class ChangedReach {
public:
    explicit ChangedReach(const MapChangeMarks& map) : map_(map) {}
    void Add(const TileRect& r) { rects_.push_back(r); }
    // Whether a tile of r grown by `grow` lies there; a tile's station is
    // also read from the cells beside it, so one tile more is looked at.
    bool Meets(const TileRect& r, int32_t grow) const {
        const TileRect reach = Grown(r, grow + 1);
        for (const TileRect& changed : rects_)
            if (::Meets(reach, changed))
                return true;
        return map_.StationCellsChangedIn(reach.x, reach.y, int64_t(reach.x) + reach.width - 1,
                                          int64_t(reach.y) + reach.height - 1);
    }

private:
    const MapChangeMarks& map_;
    std::vector<TileRect> rects_;
};

// The station's place as the walks read it: its layout and its buildings.
void AddStationReach(ChangedReach& changed, const WalkedStation& s) {
    changed.Add(s.layout);
    if (s.hasBuilding)
        changed.Add(s.building);
}

// Whether every id of `old` is among `now`.
bool HoldsAll(const std::vector<ObjectHandle>& now, const std::vector<ObjectHandle>& old) {
    return std::all_of(old.begin(), old.end(), [&now](ObjectHandle id) {
        return std::find(now.begin(), now.end(), id) != now.end();
    });
}

} // namespace

void LinkNeighbourStations() {
    std::vector<StationBase*> stations = BuildingsOf<StationBase>(kStationSubtype);
    for (StationBase* s : stations)
        s->ClearNeighbourStations();
    const StationBuildingTiles buildings;
    for (StationBase* s : stations) {
        WalkRect(s->GetLayoutRect(), 1, [s, &buildings](int32_t x, int32_t y) {
            StationBase* found = StationOfTile(x, y, buildings);
            if (!found || found->GetOwner() != s->GetOwner())
                return;
            s->LinkNeighbourStation(found->GetId());
            found->LinkNeighbourStation(s->GetId());
        });
    }
}

void LinkFactoriesToStations() {
    std::vector<FactoryBase*> factories = BuildingsOf<FactoryBase>(kFactorySubtype);
    for (FactoryBase* f : factories)
        f->RebuildProductMasks();
    if (!AnyStationStands())
        return;
    int32_t r = StationRadius();
    const StationBuildingTiles buildings;
    for (FactoryBase* f : factories)
        WalkFactory(f, r, buildings);
}

void LinkStorageHallsToStations() {
    int32_t r = StationRadius();
    std::vector<Building*> halls = BuildingsOf<Building>(kStorageHallSubtype);
    if (halls.empty() || !AnyStationStands())
        return;
    const StationBuildingTiles buildings;
    for (Building* hall : halls)
        WalkHall(hall, r, buildings);
}

void LinkStationsWhereChanged(World& world) {
    CatchmentLinkState& state = world.Part<CatchmentLinkState>();
    MapChangeMarks& map = world.Map();
    const int32_t r = StationRadius();
    // The stations, factories and halls in one pass over the buildings, each
    // in the order BuildingsOf gives.
    std::vector<StationBase*> stations;
    std::vector<FactoryBase*> factories;
    std::vector<Building*> halls;
    std::vector<MapObject*> objects;
    GetMapObjects(world, objects, kSelectCategory, kCategoryBuilding, 0, 0);
    for (MapObject* b : objects) {
        const int32_t subtype = b->GetSubtype();
        if (subtype == kStationSubtype) {
            if (auto* s = dynamic_cast<StationBase*>(b))
                stations.push_back(s);
        } else if (subtype == kFactorySubtype) {
            if (auto* f = dynamic_cast<FactoryBase*>(b))
                factories.push_back(f);
        } else if (subtype == kStorageHallSubtype) {
            if (auto* h = dynamic_cast<Building*>(b))
                halls.push_back(h);
        }
    }
    for (FactoryBase* f : factories)
        f->RebuildProductMasks();
    // The stations as they stand, in their order.
    std::vector<WalkedStation> now(stations.size());
    std::vector<TileRect> buildingRects(stations.size());
    std::vector<uint8_t> hasBuilding(stations.size(), 0);
    for (size_t i = 0; i < stations.size(); ++i) {
        WalkedStation& e = now[i];
        e.id = stations[i]->GetId();
        e.owner = stations[i]->GetOwner();
        e.layout = stations[i]->GetLayoutRect();
        e.hasBuilding = stations[i]->GetBuildingRect(e.building);
        buildingRects[i] = e.building;
        hasBuilding[i] = e.hasBuilding ? 1 : 0;
    }
    // Each station's entry of the last walks, -1 for a new one: mostly the
    // stations stand in the order they stood, so the lists are stepped
    // through together and an id looked up only where they part.
    constexpr size_t kNew = SIZE_MAX;
    std::vector<size_t> match(stations.size(), kNew);
    std::vector<std::pair<ObjectHandle, size_t>> byId;
    for (size_t i = 0, j = 0; i < stations.size(); ++i) {
        if (j < state.stations.size() && state.stations[j].id == now[i].id) {
            match[i] = j++;
            continue;
        }
        if (byId.empty()) {
            byId.reserve(state.stations.size());
            for (size_t k = 0; k < state.stations.size(); ++k)
                byId.push_back({state.stations[k].id, k});
            std::sort(byId.begin(), byId.end());
        }
        auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<ObjectHandle, size_t>{now[i].id, 0});
        if (it != byId.end() && it->first == now[i].id) {
            match[i] = it->second;
            j = it->second + 1;
        }
    }
    auto walkedOf = [&state, &match](size_t i) -> const WalkedStation* {
        return match[i] == kNew ? nullptr : &state.stations[match[i]];
    };
    // A station taken, moved or given to another owner since the last walks
    // may part stations that were neighbours: those walks are all made anew.
    // New stations and changed cells only add links, found by walking again
    // what lies around them.
    bool whole = !state.walked || state.radius != r;
    ChangedReach changed(map);
    size_t kept = 0;
    for (size_t i = 0; i < stations.size() && !whole; ++i) {
        const WalkedStation* walked = walkedOf(i);
        if (!walked) {
            AddStationReach(changed, now[i]);
            continue;
        }
        ++kept;
        whole = walked->owner != now[i].owner || !(walked->layout == now[i].layout) ||
                walked->hasBuilding != now[i].hasBuilding || !(walked->building == now[i].building);
    }
    whole = whole || kept != state.stations.size();
    std::unique_ptr<StationBuildingTiles> tiles;
    auto buildings = [&]() -> const StationBuildingTiles& {
        if (!tiles)
            tiles = std::make_unique<StationBuildingTiles>(stations, buildingRects, hasBuilding);
        return *tiles;
    };
    std::vector<std::vector<ObjectHandle>> found(stations.size());
    std::vector<uint8_t> walkedAgain(stations.size(), 0);
    for (size_t i = 0; i < stations.size() && !whole; ++i) {
        const WalkedStation* walked = walkedOf(i);
        if (walked && !changed.Meets(now[i].layout, 1))
            continue;
        found[i] = WalkNeighbours(stations[i], buildings());
        walkedAgain[i] = 1;
        // A neighbour lost on a changed cell: walked anew as a whole.
        whole = walked && !HoldsAll(found[i], walked->neighbours);
    }
    const bool anyStation =
        !stations.empty() || std::any_of(objects.begin(), objects.end(),
                                         [](MapObject* b) { return b->AsStationBase() != nullptr; });
    if (whole) {
        for (StationBase* s : stations)
            s->ClearNeighbourStations();
        for (size_t i = 0; i < stations.size(); ++i) {
            now[i].neighbours = WalkNeighbours(stations[i], buildings());
            for (ObjectHandle other : now[i].neighbours)
                LinkAsNeighbours(*stations[i], other);
        }
    } else {
        for (size_t i = 0; i < stations.size(); ++i) {
            const WalkedStation* walked = walkedOf(i);
            if (!walkedAgain[i]) {
                now[i].neighbours = std::move(state.stations[match[i]].neighbours);
                continue;
            }
            for (ObjectHandle other : found[i])
                if (!walked || std::find(walked->neighbours.begin(), walked->neighbours.end(), other) ==
                                   walked->neighbours.end())
                    LinkAsNeighbours(*stations[i], other);
            now[i].neighbours = std::move(found[i]);
        }
    }
    // Factories and halls: links are only ever added by the walks, so a
    // walk that would find what the last one found is left out.
    std::vector<WalkedBuilding> walkedFactories = WalkedBuildingsOf(factories);
    std::vector<WalkedBuilding> walkedHalls = WalkedBuildingsOf(halls);
    if (anyStation) {
        for (FactoryBase* f : factories)
            if (whole || !WalkedAsItIs(state.factories, {f->GetId(), f->GetOwner(), FootprintOf(*f)}) ||
                changed.Meets(FootprintOf(*f), r))
                WalkFactory(f, r, buildings());
        for (Building* hall : halls)
            if (whole || !WalkedAsItIs(state.halls, {hall->GetId(), hall->GetOwner(), FootprintOf(*hall)}) ||
                changed.Meets(FootprintOf(*hall), r))
                WalkHall(hall, r, buildings());
    }
    state.stations = std::move(now);
    state.factories = std::move(walkedFactories);
    state.halls = std::move(walkedHalls);
    state.radius = r;
    state.walked = true;
    map.ClearStationCellChanges();
}

void LinkStationsToTowns() {
    int32_t r = StationRadius();
    WorldMap& map = GetWorldMap();
    for (StationBase* s : BuildingsOf<StationBase>(kStationSubtype)) {
        const TileRect rect = s->GetLayoutRect();
        // A walk gives what the last one gave while no building around
        // changed and the links stand as it left them.
        if (s->TownLinksAsWalked(rect, r) && !map.FootprintChangedIn(int64_t(rect.x) - r, int64_t(rect.y) - r,
                                                                     int64_t(rect.x) + rect.width - 1 + r,
                                                                     int64_t(rect.y) + rect.height - 1 + r))
            continue;
        s->CleanCatchmentLinks();
        WalkRect(rect, r, [s, &map](int32_t x, int32_t y) {
            const uint32_t id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
            MapObject* house = id != 0 ? BuildingFromId(id) : nullptr;
            if (!house || house->GetSubtype() != kHouseSubtype)
                return;
            if (ObjectHandle factory = TownFactoryOfHouse(*house))
                s->AddCatchmentLink(factory);
        });
        s->KeepTownLinksAsWalked(rect, r);
    }
    map.ClearFootprintChanges();
}

void RefreshStations() {
    RefreshStations(CurrentWorld());
}

void RefreshStations(World& world) {
    std::vector<StationBase*> stations = BuildingsOf<StationBase>(world, kStationSubtype);
    for (StationBase* s : stations)
        s->RebuildOwnMask();
    for (StationBase* s : stations)
        s->MergeNeighbourMasks();
}

void LinkSpecialFactories() {
    LinkSpecialFactories(CurrentWorld());
}

void LinkSpecialFactories(World& world) {
    std::vector<FactoryBase*> special;
    std::vector<ObjectHandle> ids;
    for (FactoryBase* f : BuildingsOf<FactoryBase>(world, kFactorySubtype)) {
        int32_t typ = f->GetFactoryTyp();
        if (typ == 5 || typ == 6) {
            special.push_back(f);
            ids.push_back(f->GetId());
        }
    }
    for (FactoryBase* f : special)
        f->SetPartnerFactories(ids);
}

void RunStationCatchmentPasses(World& world) {
    LinkNeighbourStations();
    LinkFactoriesToStations();
    LinkStorageHallsToStations();
    LinkStationsToTowns();
    RefreshStations(world);
}

void RunAllCatchmentPasses(World& world) {
    RunStationCatchmentPasses(world);
    LinkSpecialFactories(world);
    world.Part<CatchmentLinkState>().housesChanged = false;
}

void RunAllCatchmentPasses() {
    RunAllCatchmentPasses(CurrentWorld());
}

void NoteTownHousesChanged(World& world) {
    world.Part<CatchmentLinkState>().housesChanged = true;
}

void RelinkTownsIfHousesChanged(World& world) {
    CatchmentLinkState& state = world.Part<CatchmentLinkState>();
    if (!state.housesChanged)
        return;
    state.housesChanged = false;
    LinkStationsToTowns();
    RefreshStations();
}

void ShowCatchmentMarks(int32_t x, int32_t y, int32_t stationType, int32_t rotation) {
    ShowCatchmentMarks(CurrentWorld(), x, y, stationType, rotation);
}

void ShowCatchmentMarks(World& world, int32_t x, int32_t y, int32_t stationType, int32_t rotation) {
    const auto& queue = world.services.queueCatchmentMarker;
    if (!queue)
        return;
    WalkRing(world.Map(), StationLayout(world, x, y, stationType, rotation), StationRadius(),
             [&queue](int32_t tx, int32_t ty) { queue(tx, ty); });
}

void MarkBuildingsInCatchment(int32_t x, int32_t y, int32_t stationType, int32_t rotation) {
    MarkBuildingsInCatchment(CurrentWorld(), x, y, stationType, rotation);
}

void MarkBuildingsInCatchment(World& world, int32_t x, int32_t y, int32_t stationType, int32_t rotation) {
    WalkRing(world.Map(), StationLayout(world, x, y, stationType, rotation), StationRadius(),
             [&world](int32_t tx, int32_t ty) {
                 MapObject* b = BuildingOnTile(world, tx, ty);
                 if (b && (b->GetSubtype() == kFactorySubtype || b->GetSubtype() == kHouseSubtype ||
                           b->GetSubtype() == kStorageHallSubtype))
                     b->SetHighlight(1);
             });
}

void MarkStationsNearFactory(int32_t x, int32_t y, int32_t factoryType, int32_t a, int32_t b) {
    TileRect size = Services().factoryPreviewSize ? Services().factoryPreviewSize(factoryType, a, b)
                                                  : TileRect{0, 0, 1, 1};
    HighlightStationsInRing({x, y, size.width, size.height});
}

void MarkStationsNearStorageHall(int32_t x, int32_t y, int32_t hallType) {
    TileRect size = Services().hallPreviewSize ? Services().hallPreviewSize(hallType) : TileRect{0, 0, 1, 1};
    HighlightStationsInRing({x, y, size.width, size.height});
}

std::vector<MapObject*> CollectBuildingsInCatchment(int32_t x, int32_t y, int32_t stationType,
                                                    int32_t rotation) {
    return CollectBuildingsInCatchment(CurrentWorld(), x, y, stationType, rotation);
}

std::vector<MapObject*> CollectBuildingsInCatchment(World& world, int32_t x, int32_t y, int32_t stationType,
                                                    int32_t rotation) {
    std::set<ObjectHandle> ids;
    WalkRing(world.Map(), StationLayout(world, x, y, stationType, rotation), StationRadius(),
             [&ids, &world](int32_t tx, int32_t ty) {
                 MapObject* b = BuildingOnTile(world, tx, ty);
                 if (!b)
                     return;
                 if (b->GetSubtype() == kFactorySubtype)
                     ids.insert(b->GetId());
                 else if (b->GetSubtype() == kHouseSubtype)
                     if (ObjectHandle factory = TownFactoryOfHouse(world, *b))
                         ids.insert(factory);
             });
    std::vector<MapObject*> out;
    for (ObjectHandle id : ids)
        if (MapObject* o = MapObjectFromId(world, id))
            out.push_back(o);
    return out;
}

std::set<ObjectHandle> CollectServedBuildings() {
    return CollectServedBuildings(CurrentWorld());
}

std::set<ObjectHandle> CollectServedBuildings(World& world) {
    std::set<ObjectHandle> served;
    for (StationBase* s : BuildingsOf<StationBase>(world, kStationSubtype))
        s->CollectCatchmentLinks(served);
    return served;
}

std::vector<MapObject*> ListUnservedFactories() {
    std::set<ObjectHandle> served = CollectServedBuildings();
    std::vector<MapObject*> out;
    for (FactoryBase* f : BuildingsOf<FactoryBase>(kFactorySubtype)) {
        int32_t typ = f->GetFactoryTyp();
        if (typ != 5 && typ != 6 && !served.count(f->GetId()))
            out.push_back(f);
    }
    return out;
}

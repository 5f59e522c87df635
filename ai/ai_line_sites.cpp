// The computer company's station sites: the area a line's end serves, the
// company's own stations near it, the sites a new station is tried on
// around it and the search among them, and the loading areas of reused
// stations made free.
#include "ai/ai_line_parts.h"

using namespace ai_line_parts;

bool AIPlayer::GetFactoryArea(uint32_t objectId, int32_t (&rect)[4]) {
    Factory* factory = FactoryOf(OwnWorld(), objectId);
    if (!factory || factory->GetFactoryTyp() == 6) {
        EndLine();
        return false;
    }
    if (factory->GetFactoryTyp() == 5) {
        City* city = GetCity(OwnWorld(), factory->GetTownIndex());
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
    const uint32_t self = Self();
    const int32_t radius = StationRadiusConstant();
    for (const Station* station : AllStations(OwnWorld())) {
        const StationRow* row = StationTable::Find(station->GetKind());
        if (uint32_t(station->GetOwner()) != self || !row || row->ConnectionType != ConnectionOf(mode_))
            continue;
        AIStationPlan plan;
        TakeStation(plan, *station);
        if (LoadAreaOnRoute(OwnWorld(), plan) == 0 && !CanRaise(*station))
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
    const MapRouteLayers& map = OwnWorld().Map();
    const int32_t self = int32_t(Self());
    // A tile a way of the mode may be laid on: free ground, or a way there;
    // not a station's tile or another company's track, which the company's
    // trains could not use.
    auto usable = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
            return false;
        if (IsFreeGround(OwnWorld(), uint32_t(x), uint32_t(y)))
            return true;
        return mode_ == 1 ? map.GetTrackDirections(uint32_t(x), uint32_t(y)) != 0 &&
                                !TileTakenByOthers(OwnWorld(), x, y, self, 0)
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
    const MapGrid& map = OwnWorld().Map();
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
    const int32_t self = int32_t(Self());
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
        if (!CanPlaceStation(OwnWorld(), kind, RotationMask(candidate), site.x, site.y, self, clearing) ||
            clearing != 0 || !ConnectionPointsFree(candidate))
            continue;
        // The station must reach the served object; every further building
        // in its reach makes it one size larger, where the kind has one.
        bool found = false;
        int32_t raised = kind;
        for (MapObject* building :
             CollectBuildingsInCatchment(OwnWorld(), site.x, site.y, kind, int32_t(site.rotation))) {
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
            if (!CanPlaceStation(OwnWorld(), raised, RotationMask(candidate), site.x, site.y, self,
                                 clearing) ||
                clearing != 0)
                raised = kind;
        }
        candidate.kind = uint32_t(raised);
        plan = candidate;
        return true;
    }
    GameLog("computer company %d: no station site found near object %u", self, plan.objectId);
    // A line joined to the company's network by a feeder is passed over for
    // the rest of the month: picked again at once, as its place near the
    // network makes it, its site search would fail again at once, for ever.
    if (reuseEnd_ != 0 && !FailedThisYear(stationPlan_[1].objectId, stationPlan_[2].objectId))
        failedLines_.push_back({stationPlan_[1].objectId, stationPlan_[2].objectId, mode_ | kSiteFailedMark});
    EndLine();
    return false;
}

void AIPlayer::SourceSite() {
    state_ = kDestinationSite;
    if (stationPlan_[1].stationId != 0)
        return;
    int32_t x = 0, y = 0;
    if (MapObject* target = BuildingFromId(OwnWorld(), stationPlan_[2].objectId))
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
        if (plan.stationId == 0 || plan.loadArea != 0 || LoadAreaOnRoute(OwnWorld(), plan) != 0)
            continue;
        const Station* station = GetStation(OwnWorld(), plan.stationId);
        if (!station || !CanRaise(*station)) {
            EndLine();
            return;
        }
    }
    state_ = kBuildLine;
}

// The memory a tick's vehicle steps read, walked without the game's logic:
// the floor under a tick in which thousands of vehicles step. Taken just
// before the tick for the vehicles due in it, in the order the tick updates
// them (slot order): each one's own record up to its cargo books, as the
// tick's look-ahead fetches it (all of it off the open road), the covered
// part of its trail with its flags and special-track ids, its way's object
// and the point it heads for and the one after, its schedule's object and
// the records of its current and next stops (their kind and target only,
// but for one served at its stop), the station of its current stop, its
// cargo records and first car and motion records at a stop, the tiles it
// stands on and steps onto with the route rows on and beside the latter,
// and the lanes of its head's, next and tail tiles. Left out: the
// kept-route index a bus leaving its stop looks its way up in, and the
// vehicles, stations and town cars a step happens to meet on its way.
//
// A walk reads one word of every line (the lanes through the game's own
// lane look-up) and nothing else; what it reads changes nothing.
#pragma once

#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/waypoint_list.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/cell_rows.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>
#include <vector>

class CrowdMemoryWalk {
public:
    // How many vehicles ahead the look-ahead walk asks for lines, as the
    // tick's own look-ahead does at its farthest stage.
    static constexpr size_t kAhead = 8;
    // What a step on the open road reads of a stop's record: its kind and
    // target; a vehicle at a stop reads its products and waits too.
    static constexpr size_t kStopHead = 2 * sizeof(uint32_t);

    // Notes the lines of every vehicle due at `now`, in slot order.
    void Capture(World& world, uint32_t now) {
        lines_.clear();
        lanes_.clear();
        vehicles_.clear();
        std::fill(std::begin(kindLines_), std::end(kindLines_), size_t(0));
        for (Vehicle* vehicle : AllVehicles(world))
            if (vehicle->IsAwake(now) && vehicle->GetState() > kStateDead &&
                vehicle->GetState() != kStateReadyToBeRemoved)
                Note(world, *vehicle);
    }

    // What the lines hold, for their count per kind.
    enum Kind { kRecord, kStopData, kTrail, kRoute, kSchedule, kStation, kMap, kKinds };
    static constexpr const char* kKindNames[kKinds] = {"record",   "stop_data", "trail", "route",
                                                       "schedule", "station",   "map"};

    size_t Vehicles() const { return vehicles_.size(); }
    // The lines of the kind, each counted once a vehicle.
    size_t LinesOf(Kind kind) const { return kindLines_[kind]; }
    size_t Lines() const { return lines_.size(); }
    size_t LaneReads() const { return lanes_.size(); }

    // The walk in processor ms: each vehicle's lines in turn, the loads of
    // one vehicle free to overlap; with `ahead`, the lines of the vehicle
    // kAhead on are asked for first, as the tick's look-ahead does.
    double Walk(World& world, bool ahead) {
        const std::clock_t c0 = std::clock();
        uint64_t sum = 0;
        for (size_t v = 0; v < vehicles_.size(); ++v) {
            if (ahead && v + kAhead < vehicles_.size())
                for (size_t i = vehicles_[v + kAhead].firstLine; i < vehicles_[v + kAhead].endLine; ++i)
                    __builtin_prefetch(lines_[i]);
            const Span& s = vehicles_[v];
            for (size_t i = s.firstLine; i < s.endLine; ++i)
                sum += *reinterpret_cast<const volatile uint8_t*>(lines_[i]);
            for (size_t i = s.firstLane; i < s.endLane; ++i)
                sum += PeekLaneHolder(world, lanes_[i].mode, lanes_[i].x, lanes_[i].y, 0, 0);
        }
        const std::clock_t c1 = std::clock();
        sink_ += sum;
        return 1000.0 * double(c1 - c0) / double(CLOCKS_PER_SEC);
    }

    // The same lines read one after another, each load's address waiting
    // for the one before: what the walk costs when no two misses overlap.
    double Chase() {
        const std::clock_t c0 = std::clock();
        uint64_t carry = 0;
        for (const uint8_t* line : lines_) {
            carry = *reinterpret_cast<const volatile uint8_t*>(line + ZeroAfter(carry));
        }
        const std::clock_t c1 = std::clock();
        sink_ += carry;
        return 1000.0 * double(c1 - c0) / double(CLOCKS_PER_SEC);
    }

    // Pushes the walked lines out of every cache level by writing a buffer
    // several times the last level's size.
    void Evict() {
        constexpr size_t kEvictBytes = size_t(192) << 20;
        if (evict_.empty())
            evict_.assign(kEvictBytes, 0);
        for (size_t i = 0; i < evict_.size(); i += 64)
            evict_[i] = uint8_t(evict_[i] + 1);
        sink_ += evict_[evict_.size() / 2];
    }

    uint64_t Sink() const { return sink_; }

private:
    struct Span {
        size_t firstLine, endLine, firstLane, endLane;
    };
    struct LaneRead {
        uint32_t mode;
        int32_t x, y;
    };

    // Zero, but only once `value` has come in: a masking the compiler and
    // the processor cannot see through.
    static uint64_t ZeroAfter(uint64_t value) {
        uint64_t mask = 0;
        asm volatile("" : "+r"(mask));
        return value & mask;
    }

    // The lines from `at` for `bytes`.
    void NoteRange(Kind kind, const void* at, size_t bytes) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(at) + std::max<size_t>(bytes, 1);
        for (uintptr_t line = first; line < end; line += 64)
            pending_.push_back({line, kind});
    }

    void Note(World& world, const Vehicle& vehicle) {
        pending_.clear();
        const size_t firstLane = lanes_.size();
        const int32_t state = vehicle.GetState();
        // Off the open road the look-ahead fetches the whole record; one
        // served at its stop reads its books, cars and stop records too.
        const bool offRoad = state != kStateMoving && state != kStatePassing;
        const bool atStop = state == kStateArrives || state == kStateUnloading || state == kStateLoading ||
                            state == kStateBlockedAtStation || state == kStateWaitingInStation ||
                            state == kStateReadyToGo;
        const uint32_t mode = uint32_t(vehicle.GetConnectionType());
        // The record up to its cargo books; all of it off the open road.
        const char* self = reinterpret_cast<const char*>(&vehicle);
        const char* books = reinterpret_cast<const char*>(&vehicle.PassengerBook());
        NoteRange(kRecord, self, size_t((offRoad ? self + sizeof(Vehicle) : books) - self));
        if (atStop) {
            for (const CargoBook* book : {&vehicle.PassengerBook(), &vehicle.MailBook()})
                for (const auto& [stop, records] : book->aboard) {
                    NoteRange(kStopData, &records, sizeof records);
                    if (!records.empty())
                        NoteRange(kStopData, records.data(), sizeof(CargoRecord));
                }
            if (!vehicle.Cars().empty())
                NoteRange(kStopData, vehicle.Cars().data(), sizeof(CarRecord));
            if (!vehicle.MotionRecords().empty())
                NoteRange(kStopData, vehicle.MotionRecords().data(), sizeof(CarMotion));
        }
        const auto& trail = vehicle.Trail();
        const uint32_t covered =
            trail.empty() ? 0 : std::min<uint32_t>(vehicle.GetCoveredLength(), trail.size());
        for (uint32_t i = 0; i < covered; ++i) {
            NoteRange(kTrail, &trail[i], sizeof trail[i]);
            if (i < vehicle.TrailFlags().size())
                NoteRange(kTrail, &vehicle.TrailFlags()[i], 1);
        }
        if (!vehicle.TrailObjects().empty())
            NoteRange(kTrail, &vehicle.TrailObjects()[0], sizeof(uint32_t));
        int32_t nx = 0, ny = 0;
        if (!trail.empty()) {
            nx = trail[0].x;
            ny = trail[0].y;
        }
        if (const WaypointList* route = vehicle.GetRoute()) {
            NoteRange(kRoute, route, sizeof *route);
            if (route->Count() > 0) {
                const uint32_t at = std::min(vehicle.GetRoutePosition(), route->Count() - 1);
                NoteRange(kRoute, &route->Get(at), sizeof(Waypoint));
                if (at + 1 < route->Count())
                    NoteRange(kRoute, &route->Get(at + 1), sizeof(Waypoint));
                if (!trail.empty())
                    StepTowards(mode, nx, ny, int32_t(route->Get(at).x), int32_t(route->Get(at).y));
            }
        }
        if (const VehicleSchedule* schedule = vehicle.GetSchedule()) {
            NoteRange(kSchedule, schedule, std::min<size_t>(sizeof *schedule, 128));
            const auto& stops = schedule->GetStops();
            for (uint32_t stop : {vehicle.GetCurrentStop(), vehicle.GetNextStop()})
                if (stop < stops.size())
                    NoteRange(kSchedule, &stops[stop], atStop ? sizeof stops[stop] : kStopHead);
            if (const Station* station = schedule->GetStopStation(vehicle.GetCurrentStop()))
                NoteRange(kStation, station, 128);
        }
        if (!trail.empty() && mode != kModeAir) {
            const MapGrid& map = world.Map();
            const int32_t x = trail[0].x, y = trail[0].y;
            if (const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y)))
                NoteRange(kMap, cell, sizeof *cell);
            for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (const WorldCell* cell = map.FindCell(uint32_t(nx + dx), uint32_t(ny + dy))) {
                    NoteRange(kMap, cell, sizeof *cell);
                    if (const RouteCell* row = RouteRowOf(map.Rows(), *cell))
                        NoteRange(kMap, row, sizeof *row);
                }
            const TrailPoint& tail = trail[std::max<uint32_t>(covered, 1) - 1];
            for (const auto& [lx, ly] : {std::pair{x, y}, {nx, ny}, {tail.x, tail.y}})
                lanes_.push_back({mode, lx, ly});
        }
        // Each line once for the vehicle, counted for the first kind that
        // noted it.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.line < b.line; });
        const size_t firstLine = lines_.size();
        for (size_t i = 0; i < pending_.size(); ++i)
            if (i == 0 || pending_[i].line != pending_[i - 1].line) {
                lines_.push_back(reinterpret_cast<const uint8_t*>(pending_[i].line));
                ++kindLines_[pending_[i].kind];
            }
        vehicles_.push_back({firstLine, lines_.size(), firstLane, lanes_.size()});
    }

    std::vector<const uint8_t*> lines_;
    std::vector<LaneRead> lanes_;
    std::vector<Span> vehicles_;
    struct Pending {
        uintptr_t line;
        Kind kind;
    };
    std::vector<Pending> pending_;
    size_t kindLines_[kKinds] = {};
    std::vector<uint8_t> evict_;
    uint64_t sink_ = 0;
};

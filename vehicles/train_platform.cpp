#include "vehicles/train_platform.h"

#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_trail.h"
#include "world/directions.h"
#include "world/special_track.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The state block's byte that is 1 while the train holds the block beyond
// its platform by its own reservation.

bool IsLong(const PlatformCar& car) {
    return car.length > CarLengthUnit();
}

} // namespace

int32_t CarLengthUnit() {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    return constants && constants->VehicleFieldDivisor > 0 ? constants->VehicleFieldDivisor
                                                           : kQuartersPerSquare;
}

uint32_t PieceSquareTime(uint32_t timePerTile, int32_t x, int32_t y) {
    const MapRouteObjects& map = GetWorldMap();
    if (x < 0 || y < 0 || uint32_t(x) >= map.Grid().GetWidth() || uint32_t(y) >= map.Grid().GetHeight())
        return timePerTile;
    const SpecialTrackBase* piece = map.FindSpecialTrack(uint32_t(x), uint32_t(y));
    const SpecialTracksRow* row = piece ? SpecialTracksTable::Find(piece->GetType()) : nullptr;
    // A piece without lengths of its own leaves the time as it is.
    if (!row || !(row->PathLength > 0.0f) || !(row->RealPathLength > 0.0f) ||
        !std::isfinite(row->PathLength) || !std::isfinite(row->RealPathLength))
        return timePerTile;
    const double t = double(timePerTile) * double(row->RealPathLength) / double(row->PathLength);
    return t < double(UINT32_MAX) ? uint32_t(t) : UINT32_MAX;
}

uint32_t TrailPosition(const std::vector<PlatformCar>& cars, size_t i) {
    int64_t quarters = 0;
    for (size_t j = 0; j <= i; ++j)
        quarters += std::max(cars[j].length, 0);
    const int64_t unit = CarLengthUnit();
    const int64_t position = (quarters + unit - 1) / unit;
    return uint32_t(std::clamp<int64_t>(position - 1, 0, kMaxTrainCars - 1));
}

std::array<PlatformTile, kMaxTrainCars> LayPlatformPositions(int32_t x, int32_t y, uint32_t direction,
                                                             uint32_t platformSquares, int32_t mapWidth,
                                                             int32_t mapHeight) {
    static constexpr int32_t kDx[4] = {0, 1, 0, -1};
    static constexpr int32_t kDy[4] = {-1, 0, 1, 0};
    const uint32_t d = direction & 3u;
    std::array<PlatformTile, kMaxTrainCars> out{};
    for (uint32_t i = 0; i < kMaxTrainCars; ++i) {
        const PlatformTile at{x - kDx[d] * int32_t(i), y - kDy[d] * int32_t(i)};
        const bool onMap = at.x >= 0 && at.y >= 0 && at.x < mapWidth && at.y < mapHeight;
        if (i > 0 && (i >= platformSquares || !onMap))
            out[i] = out[i - 1];
        else
            out[i] = at;
    }
    return out;
}

void SetPlatformCarModes(std::vector<PlatformCar>& cars, uint32_t platformSquares) {
    int64_t budget = int64_t(CarLengthUnit()) * platformSquares;
    bool flagged = false;
    for (size_t i = 0; i < cars.size() && i < kMaxTrainCars; ++i) {
        PlatformCar& car = cars[i];
        const int32_t length = car.length;
        budget -= length;
        if (budget - length >= -(length / 2)) {
            car.mode = kCarFollowsTrail;
            continue;
        }
        if (flagged) {
            car.mode = kCarWaits;
            continue;
        }
        // The first car that does not fit.
        car.mode = kCarMovesAlone;
        flagged = true;
        if (i + 1 >= cars.size())
            continue;
        PlatformCar& next = cars[i + 1];
        if (IsLong(car)) {
            if (budget < 1) {
                car.mode = kCarFollowsTrail;
                next.mode = IsLong(next) ? kCarLongTransition : kCarMovesAlone;
            } else if (budget >= length / 2) {
                car.mode = kCarFollowsTrail;
                if (!IsLong(next)) {
                    // The next car is handled as an ordinary one.
                    flagged = false;
                    continue;
                }
                next.mode = kCarMovesAlone;
            } else if (IsLong(next)) {
                if (next.progress <= 0.5f) {
                    car.mode = kCarFollowsTrail;
                    next.mode = kCarMovesAlone;
                } else {
                    next.mode = kCarLongTransition;
                }
            } else {
                next.mode = kCarMovesAlone;
            }
            ++i;
        } else if (budget > 0) {
            car.mode = kCarFollowsTrail;
            if (budget >= next.length / 2)
                next.mode = kCarMovesAlone;
            else
                next.mode = next.progress <= 0.5f ? kCarMovesAlone : kCarLongTransition;
            ++i;
        }
    }
}

void AdvanceCars(std::vector<PlatformCar>& cars, const std::array<PlatformTile, kMaxTrainCars>& positions,
                 uint32_t& lastUpdate, uint32_t now, uint32_t timePerTile, const CarSquareTime& squareTime) {
    if (lastUpdate == 0)
        lastUpdate = now;
    // A time of 0 per square would finish squares without end.
    const uint32_t step = std::max<uint32_t>(timePerTile, 1);
    const size_t n = std::min<size_t>(cars.size(), kMaxTrainCars);
    std::array<bool, kMaxTrainCars> marked{};
    const int32_t unit = CarLengthUnit();
    // Only the milliseconds at which some square ends change anything.
    uint32_t t = lastUpdate;
    while (n > 0 && t <= now) {
        for (size_t i = 0; i < n; ++i) {
            PlatformCar& car = cars[i];
            // A car far behind the clock (a stale time) finishes at most
            // as many squares as a train has cars: more change nothing.
            if (car.end < t && t - car.end > uint64_t(step) * kMaxTrainCars)
                car.end = uint32_t(uint64_t(t) - uint64_t(step) * kMaxTrainCars);
            // Every square of the car that ended by t.
            while (car.end <= t) {
                if (car.mode == kCarMovesAlone) {
                    if (!marked[i])
                        car.mode = kCarFollowsTrail;
                    if (i + 1 < n) {
                        PlatformCar& next = cars[i + 1];
                        if (IsLong(car) || marked[i]) {
                            if (next.mode == kCarWaits) {
                                const int32_t deciding =
                                    next.progress >= car.progress ? next.length : car.length;
                                next.mode = deciding < unit ? kCarMovesAlone : kCarLongTransition;
                                next.x = car.x;
                                next.y = car.y;
                            }
                        } else {
                            marked[i + 1] = true;
                            const bool nextLong = next.length >= unit;
                            next.mode = nextLong && car.length >= unit ? kCarLongTransition : kCarMovesAlone;
                            next.x = car.x;
                            next.y = car.y;
                        }
                    }
                }
                if (car.mode == kCarFollowsTrail) {
                    const PlatformTile& at =
                        i == 0 && car.length <= unit ? positions[0] : positions[TrailPosition(cars, i)];
                    car.x = at.x;
                    car.y = at.y;
                } else if (car.mode == kCarLongTransition) {
                    car.mode = kCarMovesAlone;
                } else if (car.mode == kCarWaits && i > 0 && cars[i - 1].mode == kCarFollowsTrail) {
                    car.mode = kCarLongTransition;
                }
                car.start = car.end;
                // A car on the train's trail runs a special-track piece at
                // the piece's pace.
                const uint32_t carStep = squareTime && car.mode == kCarFollowsTrail
                                             ? std::max<uint32_t>(squareTime(step, car.x, car.y), 1)
                                             : step;
                if (car.end > UINT32_MAX - carStep) {
                    // The clock's end: the car waits there.
                    car.end = UINT32_MAX;
                    break;
                }
                car.end = car.end + carStep;
            }
        }
        // On to the next millisecond at which a square ends.
        uint32_t soonest = now + 1;
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            if (cars[i].end <= now && cars[i].end > t) {
                soonest = any ? std::min(soonest, cars[i].end) : cars[i].end;
                any = true;
            }
        if (!any)
            break;
        t = soonest;
    }
    lastUpdate = now;
}

void RetimeCars(std::vector<PlatformCar>& cars, uint32_t nextWake, uint32_t timePerTile,
                const CarSquareTime& squareTime) {
    for (PlatformCar& car : cars) {
        const uint32_t span = car.end - car.start;
        // A square of no length is done.
        const float p = span == 0 ? 1.0f : float(nextWake - car.start) / float(span);
        const uint32_t d = squareTime ? squareTime(timePerTile, car.x, car.y) : timePerTile;
        const float done = float(d) * p;
        car.start = nextWake - (done > 0.0f && done < 4.0e9f ? uint32_t(done) : 0);
        car.end = car.start + d;
    }
}

// ---- The vehicle's side: its motion records as platform cars. ----

namespace {

std::vector<PlatformCar> CarsOf(const std::vector<Vehicle::MotionRecord>& motion) {
    std::vector<PlatformCar> cars;
    for (size_t i = 0; i < motion.size() && i < kMaxTrainCars; ++i) {
        const Vehicle::MotionRecord& m = motion[i];
        PlatformCar car;
        car.length = int32_t(std::min<uint32_t>(m.length, uint32_t(CarLengthUnit()) * kMaxTrainCars));
        car.mode = m.mode <= kCarLongTransition ? m.mode : uint32_t(kCarFollowsTrail);
        car.start = m.start;
        car.end = m.end;
        car.x = int32_t(m.x);
        car.y = int32_t(m.y);
        car.progress = std::bit_cast<float>(m.progress);
        cars.push_back(car);
    }
    return cars;
}

void StoreCars(const std::vector<PlatformCar>& cars, std::vector<Vehicle::MotionRecord>& motion) {
    for (size_t i = 0; i < cars.size() && i < motion.size(); ++i) {
        Vehicle::MotionRecord& m = motion[i];
        m.mode = cars[i].mode;
        m.start = cars[i].start;
        m.end = cars[i].end;
        m.x = uint32_t(cars[i].x);
        m.y = uint32_t(cars[i].y);
    }
}

// Direction index 0 north, 1 east, 2 south, 3 west of a heading mask.
uint32_t HeadingIndex(uint32_t heading) {
    const uint32_t direction = StraightDirectionFromMask(heading);
    return direction < 4 ? direction : 0;
}

} // namespace

void Vehicle::PlaceAtPlatform(int32_t x, int32_t y, uint32_t heading) {
    if (GetConnectionType() != kModeTrack)
        return;
    Station* station = schedule_ && GetCurrentStop() < schedule_->GetStopCount()
                           ? schedule_->GetStopStation(GetCurrentStop())
                           : nullptr;
    uint32_t squares = station ? station->GetLoadAreaLength() : 0;
    uint32_t n = 0;
    LayoutRect rect;
    if (station && station->FindLoadAreaContaining(x, y, n) && station->GetLoadAreaRect(n, rect)) {
        // Not come in by a step (placed at the stop): the train lies along
        // the platform from the head's end of it.
        if (heading != 1 && heading != 2 && heading != 4 && heading != 8) {
            if (rect.w >= rect.h)
                heading = x == rect.x ? 8 : 2;
            else
                heading = y == rect.y ? 1 : 4;
        }
        // The platform's squares from the head back.
        static constexpr int32_t kDx[4] = {0, 1, 0, -1};
        static constexpr int32_t kDy[4] = {-1, 0, 1, 0};
        const uint32_t d = HeadingIndex(heading);
        squares = 0;
        for (int32_t px = x, py = y; px >= rect.x && px < rect.x + rect.w && py >= rect.y &&
                                     py < rect.y + rect.h && squares < kMaxTrainCars;
             px -= kDx[d], py -= kDy[d])
            ++squares;
    } else if (station) {
        // The head on none of the station's platforms: the length of the
        // platform the stop names, or the nearest earlier stop that names
        // one (a train's answer counts one past the schedule's number).
        const uint32_t platform = GetCurrentStopPlatform() - 1;
        if (platform >= 1 && platform <= station->LoadAreaCount())
            squares = station->GetLoadAreaLength(platform);
    }
    const MapGrid& map = GetWorld().Map();
    ReleaseLanes();
    const auto positions = LayPlatformPositions(x, y, HeadingIndex(heading), squares, int32_t(map.GetWidth()),
                                                int32_t(map.GetHeight()));
    // The train's own squares are laid anew; the trail behind them keeps
    // the way it came, where the signal block it holds is found.
    const uint32_t tiles = std::min<uint32_t>(GetTrainTiles(), uint32_t(trail_.size()));
    for (uint32_t i = 0; i < tiles; ++i) {
        trail_[i] = {positions[i].x, positions[i].y};
        trailObjects_[i] = 0;
    }
    SetPosition(x, y);
    // The cars spread along the platform's squares, then which of them
    // stand on it by the share of each car's square.
    SpreadCarsOnTrail();
    std::vector<PlatformCar> cars = CarsOf(motion_);
    SetPlatformCarModes(cars, squares);
    StoreCars(cars, motion_);
    SetOccupiedLength(GetTrainTiles());
    block_.heading = uint8_t(heading);
    block_.placedHeading = uint8_t(heading);
    ClaimLanes();
    HoldPlatformBlock(true);
    HoldSignalAhead(x, y, heading);
    CloseCrossingsAhead();
}

void Vehicle::HoldPlatformBlock(bool hold) {
    if (GetConnectionType() != kModeTrack || trail_.empty())
        return;
    // Only a block this train reserved is given up: one that another train
    // holds (or this one through the signal it came in by) stays with its
    // holder. A hold already taken is not taken twice.
    const bool held = block_.platformBlockHeld != 0;
    if (hold == held)
        return;
    block_.platformBlockHeld = 0;
    const uint32_t heading = block_.heading;
    if (heading != 1 && heading != 2 && heading != 4 && heading != 8)
        return;
    static constexpr int32_t kDx[4] = {0, 1, 0, -1};
    static constexpr int32_t kDy[4] = {-1, 0, 1, 0};
    const uint32_t d = HeadingIndex(heading);
    const int32_t x = trail_[0].x + kDx[d], y = trail_[0].y + kDy[d];
    const MapRouteLayers& map = GetWorld().Map();
    if (x < 0 || y < 0 || uint32_t(x) >= map.Grid().GetWidth() || uint32_t(y) >= map.Grid().GetHeight())
        return;
    Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(x), uint32_t(y)));
    if (!signal || signal->preview)
        return;
    // Looking back from the signal, its block is the platform's.
    const uint32_t back = ((heading << 2) | (heading >> 2)) & 15u;
    if (!hold)
        signal->Release(back);
    else if (signal->Reserve(back))
        block_.platformBlockHeld = 1;
}

bool Vehicle::StandsAtCurrentStop() const {
    if (!schedule_ || GetCurrentStop() >= schedule_->GetStopCount() || trail_.empty())
        return false;
    const Station* station = schedule_->GetStopStation(GetCurrentStop());
    return station && StationAtTile(trail_[0].x, trail_[0].y) == station;
}

void Vehicle::RetimeCars(uint32_t timePerTile) {
    if (GetConnectionType() != kModeTrack || motion_.empty())
        return;
    std::vector<PlatformCar> cars = CarsOf(motion_);
    ::RetimeCars(cars, block_.wakeTime, timePerTile, PieceSquareTime);
    StoreCars(cars, motion_);
}

void Vehicle::TimeCarsForStep(uint32_t delay, bool departing) {
    if (GetConnectionType() != kModeTrack || motion_.empty())
        return;
    const uint32_t previous = block_.previousWake;
    if (departing) {
        // Leaving a stop: every car starts its square with the head, so
        // that the waiting ones are pulled in square by square. A car that
        // runs with the train takes the square it now runs onto, as it does
        // at the end of every later square: left on the one it stood on, it
        // would lie a square back on the trail the head's step just moved,
        // and where the train turns back at the end of a line that square
        // is also the head's.
        const std::vector<PlatformCar> cars = CarsOf(motion_);
        const int32_t unit = CarLengthUnit();
        for (size_t i = 0; i < motion_.size(); ++i) {
            MotionRecord& m = motion_[i];
            if (i < cars.size() && cars[i].mode == kCarFollowsTrail) {
                const uint32_t at = i == 0 && cars[i].length <= unit ? 0 : TrailPosition(cars, i);
                if (at < trail_.size()) {
                    m.x = uint32_t(trail_[at].x);
                    m.y = uint32_t(trail_[at].y);
                }
            }
            // A car behind the head on a special-track piece takes the
            // piece's time.
            const uint32_t d = i == 0 ? delay : PieceSquareTime(delay, int32_t(m.x), int32_t(m.y));
            m.start = previous;
            m.end = previous + d;
        }
        block_.carsAdvancedAt = previous;
    }
    // A short first car is the head: its square is the one just begun.
    MotionRecord& first = motion_[0];
    if (first.length <= uint32_t(CarLengthUnit())) {
        first.x = uint32_t(trail_[0].x);
        first.y = uint32_t(trail_[0].y);
        first.start = previous - delay;
        first.end = previous;
    }
}

void Vehicle::AdvanceUnits(uint32_t now) {
    if (GetConnectionType() != kModeTrack || motion_.empty() ||
        (GetState() != kStateMoving && GetState() != kStatePassing))
        return;
    uint32_t last = block_.carsAdvancedAt;
    // A clock behind the last update moves nothing.
    if (last != 0 && now < last)
        return;
    std::vector<PlatformCar> cars = CarsOf(motion_);
    std::array<PlatformTile, kMaxTrainCars> positions{};
    for (uint32_t i = 0; i < kMaxTrainCars && i < trail_.size(); ++i)
        positions[i] = {trail_[i].x, trail_[i].y};
    AdvanceCars(cars, positions, last, now, block_.timePerTile, PieceSquareTime);
    StoreCars(cars, motion_);
    block_.carsAdvancedAt = last;
}

/*
 * Drives a machine over a factory's fields row by row, back and forth, and sets the stage of each
 * field it enters to 0. Init puts it on a tile heading along x, and Update calls Step as often as
 * the elapsed time asks for. Step moves in the direction chosen one tile earlier and chooses the
 * one in which to leave the new tile. Serialize keeps the whole state, so a loaded machine goes on
 * in the middle of its sweep, unless its record doesn't fit.
 */
#include "vehicles/harvester.h"

#include "data/generated/economy_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "gameloop/game_log.h"
#include "platform/endian.h"
#include "vehicles/mover_steps.h"
#include "world/catchment_parties.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

constexpr uint32_t kTags[] = {ChunkTag("hvt1"), 0};

} // namespace

// Numbers the tiles row by row, leaving out the far 4 x 4 corner; -1 means no field. For 8 x 6 at
// 0, 0 the first two rows are full, so 3, 1 is 1 * 8 + 3 = 11. The later rows hold 4 fields each:
// 2, 3 is 2 * 8 + 1 * 4 + 2 = 22, and 4, 2 is in the corner.
int32_t HarvestFieldIndex(int32_t bx, int32_t by, int32_t w, int32_t h, int32_t x, int32_t y) {
    if (w < 4 || h < 4 || x < bx || y < by || x >= bx + w || y >= by + h)
        return -1;
    const int32_t shortRows = by + h - 4;
    if (y < shortRows)
        return (y - by) * w + (x - bx);
    if (x >= bx + w - 4)
        return -1;
    return (h - 4) * w + (y - shortRows) * (w - 4) + (x - bx);
}

void Harvester::Init(ObjectHandle factory, int32_t x, int32_t y) {
    const uint32_t now = CurrentGameTimeMs();
    factory_ = factory;
    stepStart_ = now;
    nextStep_ = now + kStartDelayMs;
    // StandOn zeroes the directions, so the start direction has to be set after it.
    StandOn(x, y);
    reserved_ = 0;
    state_ = kDriving;
    // Reads factory_, which must be set by now. The result is kept, so the machine doesn't change
    // its look when a new year begins during the sweep.
    harvesterId_ = GetHarvesterId();
    ChooseStartDirection();
    SetPosition(x, y);
    SetNextWake(nextStep_);
}

void Harvester::ChooseStartDirection() {
    // Mask 2 heads towards larger x, along the first row.
    direction_ = previousDirection_ = directionBefore_ = nextDirection_ = 2;
}

int32_t Harvester::GetHarvesterId() const {
    const MapObject* factory = BuildingFromId(factory_);
    const FactoryRow* row = FactoryTable::Find(factory ? factory->GetTypeIndex() : -1);
    // A -1 in the first cell, or no cell at all, means that this factory type has no machine.
    if (!row || row->HarvesterIDTable.CellOr(0, 0, -1.0f) == -1.0f)
        return -1;
    const ValueTable& table = row->HarvesterIDTable;
    const GameClock* clock = GetGameClock(GetWorld());
    const float year = clock ? float(clock->GetCurrentYear()) : 0.0f;
    // Column 0 holds years and column 1 the ids; the rows must be in rising order, as the search
    // stops at the first later year. With 1900, 1950 and 1980, the year 1960 picks the row of
    // 1950. Row 0 serves even before its own year.
    uint32_t last = 0;
    for (uint32_t r = 1; r < table.RowCount() && table.CellOr(0, r, -1.0f) <= year; ++r)
        last = r;
    return TruncateToInt(table.CellOr(1, last, -1.0f));
}

void Harvester::Update(uint32_t now) {
    // Takes all the steps owed at once. The loop ends because a step either moves nextStep_ on by
    // kStepMs or finishes the drive.
    while (state_ != kDone && now >= nextStep_) {
        if (state_ == kDriving)
            Step();
        else
            state_ = kDone;
    }
    SetNextWake(nextStep_);
}

void Harvester::Step() {
    const auto* factory = dynamic_cast<const Building*>(BuildingFromId(factory_));
    if (!factory) {
        Finish();
        return;
    }
    const int32_t bx = factory->GetX(), by = factory->GetY();
    const int32_t w = factory->GetWidth(), h = factory->GetHeight();
    // Counted before the test below, which thus allows as many steps as the footprint has tiles.
    // The product there is taken in 64 bits so that it can't overflow.
    ++steps_;
    moved_ = 0;
    const int32_t nx = tileX_ + MaskDx(direction_), ny = tileY_ + MaskDy(direction_);
    // The sweep ends where its next tile leaves the footprint: after the
    // last field for an even number of rows, and after a detour over the
    // corner for an odd one. A field too small to sweep, or a machine that
    // has driven more tiles than the footprint holds, stops as well.
    if (w < kHarvesterMinimumWidth || h < kHarvesterMinimumHeight || nx < bx || ny < by || nx >= bx + w ||
        ny >= by + h || int64_t(steps_) > int64_t(w) * h) {
        Finish();
        return;
    }
    // The turn belongs to the tile being entered. With 8 x 6 at 0, 0, heading 2 turns down at x 7
    // in rows 0 and 1, but at x 3 from row 2 on, beside the corner. Heading 4 lasts one tile, then
    // goes 2 from the left edge and 8 from elsewhere. Heading 8 turns down at x 0, except in the
    // last row, where it runs on out of the footprint and ends the sweep.
    uint8_t turn = 0;
    switch (direction_) {
    case 4:
        turn = nx == bx ? 2 : 8;
        break;
    case 8:
        turn = nx == bx && ny < by + h - 1 ? 4 : 8;
        break;
    case 2:
        turn = (ny < by + h - 4 && nx == bx + w - 1) || (ny >= by + h - 4 && nx == bx + w - 5) ? 4 : 2;
        break;
    default:
        break;
    }
    const int32_t index = HarvestFieldIndex(bx, by, w, h, nx, ny);
    // Tiles of the corner give -1 and change no field. The building is fetched again because the
    // pointer above is const.
    if (index >= 0)
        if (auto* farm = dynamic_cast<FactoryBase*>(BuildingFromId(factory_)))
            farm->SetFieldStage(uint32_t(index), 0);
    // Shifted from the oldest on, or a value would be overwritten before it is passed down.
    // Entering the end of a row leaves previousDirection_ 2 and direction_ 4, which is how the
    // view learns of the turn.
    directionBefore_ = previousDirection_;
    previousDirection_ = direction_;
    direction_ = turn;
    nextDirection_ = turn;
    travelTime_ = kStepMs;
    StepTo(nx, ny, kStepMs);
}

uint32_t Harvester::GetSpeedLimit() const {
    // Doesn't set the pace of the sweep, which is kStepMs a tile; GetStepTime falls back on it
    // while the machine stands.
    return std::max<uint32_t>(RoadSpeedLimitAt(tileX_, tileY_), kMoverSlowestLimitMs);
}

void Harvester::SetLook(MoverPose& pose) const {
    pose.graphicKind = kHarvesterGraphicKind;
    pose.graphicNumber = harvesterId_;
}

namespace {

// A harvester's record ("hvt1"): 60 bytes, 31 and 49 to 51 zero.
#define MD_HARVESTER_RECORD_FIELDS(F)                                                                        \
    F(ObjectHandle, factory, 0)                                                                              \
    F(uint32_t, stepStart, 4)                                                                                \
    F(uint32_t, nextStep, 8)                                                                                 \
    F(int32_t, tileX, 12)                                                                                    \
    F(int32_t, previousX, 16)                                                                                \
    F(int32_t, tileY, 20)                                                                                    \
    F(int32_t, previousY, 24)                                                                                \
    /* The direction, the one before and the one before that. */                                             \
    F(RecordBytes<3>, directions, 28)                                                                        \
    F(uint32_t, reserved, 32)                                                                                \
    F(uint32_t, moved, 36)                                                                                   \
    F(int32_t, state, 40)                                                                                    \
    F(int32_t, harvesterId, 44)                                                                              \
    F(uint8_t, nextDirection, 48)                                                                            \
    F(uint32_t, travelTime, 52)                                                                              \
    F(uint32_t, steps, 56)

// Built from the same list as the layout, so the members and their offsets can't drift apart.
struct HarvesterRecord {
    MD_HARVESTER_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kHarvesterRecordLayout =
    MD_RECORD_LAYOUT(HarvesterRecord, Harvester::kChunkBytes, MD_HARVESTER_RECORD_FIELDS);
static_assert(kHarvesterRecordLayout.FieldsFit());

} // namespace

void Harvester::Serialize() {
    MovingObject::Serialize();
    const bool loading = StreamMode() == kStreamLoad;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (tag != ChunkTag("hvt1"))
            return;
        HarvesterRecord record;
        // Filled when loading too; the transfer then overwrites it, and the members stay untouched
        // until the checks have passed.
        record.factory = factory_;
        record.stepStart = stepStart_;
        record.nextStep = nextStep_;
        record.tileX = tileX_;
        record.previousX = previousX_;
        record.tileY = tileY_;
        record.previousY = previousY_;
        record.directions = {direction_, previousDirection_, directionBefore_};
        record.reserved = reserved_;
        record.moved = moved_;
        record.state = state_;
        record.harvesterId = harvesterId_;
        record.nextDirection = nextDirection_;
        record.travelTime = travelTime_;
        record.steps = steps_;
        const uint32_t moved = kHarvesterRecordLayout.TransferSized(record);
        if (!loading)
            return;
        // The count includes 4 bytes besides the record's own. A short record would leave some
        // fields with old values, so the machine is retired instead.
        if (moved < 4 + kChunkBytes) {
            GameLog("harvester %u: its record holds %u of %u bytes; it leaves the field", id_,
                    moved > 4 ? moved - 4 : 0, kChunkBytes);
            state_ = kDone;
            NoteMayBeFinished();
            return;
        }
        // The shared check wants a tile before the previous one as well. The record has none, so
        // the current tile stands in for it.
        MoverRecord r;
        r.x = record.tileX;
        r.previousX = record.previousX;
        r.y = record.tileY;
        r.previousY = record.previousY;
        r.beforeX = r.x;
        r.beforeY = r.y;
        r.directions = {record.directions[0], record.directions[1], record.directions[2],
                        record.nextDirection};
        // Runs before any member is written, as a bad tile or direction would otherwise reach Step
        // and the map.
        if (!LoadedMoverFits(r) || record.state < kDriving || record.state > kDone) {
            GameLog("harvester %u: its record has a tile off the map, a bad direction or state %d; it "
                    "leaves the field",
                    id_, record.state);
            state_ = kDone;
            NoteMayBeFinished();
            return;
        }
        factory_ = record.factory;
        stepStart_ = record.stepStart;
        nextStep_ = record.nextStep;
        tileX_ = r.x;
        previousX_ = r.previousX;
        tileY_ = r.y;
        previousY_ = r.previousY;
        direction_ = record.directions[0];
        previousDirection_ = record.directions[1];
        directionBefore_ = record.directions[2];
        reserved_ = 0;
        // Any nonzero value becomes 1, the one StepTo uses.
        moved_ = record.moved != 0 ? 1 : 0;
        state_ = record.state;
        // Must follow the state, since a machine can be saved when it is already done.
        NoteMayBeFinished();
        harvesterId_ = record.harvesterId;
        nextDirection_ = record.nextDirection;
        travelTime_ = record.travelTime;
        steps_ = record.steps;
    });
    // Done after the tags, so it also happens when no record was found; the position and wake time
    // then come from the values the object already had.
    if (loading) {
        SetPosition(tileX_, tileY_);
        SetNextWake(nextStep_);
    }
}

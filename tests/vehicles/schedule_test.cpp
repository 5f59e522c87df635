/*
 * Tests schedules as plain data, with no vehicle driving them: their stops, products, income,
 * routes and due times, and the ways they are stored. A schedule built directly stands alone,
 * while CreateSchedule also enters it in the game's list, where its id is its entry. The fixture
 * starts a game with a fake clock and gathers the log, since a refused load is expected both to
 * return false and to log something. MakeSchedules supplies the list that the copy, flat form,
 * section and saved game tests work on. The damage tests overwrite bytes at offsets worked out
 * from the stored layout, so a change of format or of that sample data moves them.
 */
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "vehicles/schedule_list.h"
#include "world/catchment_parties.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// A started game with the schedules installed; its world is current.
struct ScheduleTest : testing::Test {
    ScheduleTest() {
        // The sink comes first so that lines logged while the game is assembled and started are
        // caught too. The lambda holds this fixture, which is why the destructor has to put the
        // previous sink back.
        previous = SetGameLogSink([this](const std::string& line) { log.push_back(line); });
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::Vehicles).Assemble(game);
        StartGame(game, 7);
    }
    ~ScheduleTest() override { SetGameLogSink(previous); }

    // Two schedules with a free id between them, stops of both kinds,
    // products, income and settings.
    void MakeSchedules() {
        // The three get ids 0, 1 and 2, and deleting the middle one leaves entry 1 empty.
        // GetScheduleCount still says 3 afterwards, because it counts entries up to the last used
        // one, empty ones included.
        VehicleSchedule* a = CreateSchedule(false, 0);
        VehicleSchedule* gap = CreateSchedule(false, 0);
        VehicleSchedule* b = CreateSchedule(true, 0);
        a->InsertStationStop(0, 0x100001, 0, 1);
        a->InsertWaypoint(1, 5, 6);
        a->InsertStationStop(2, 0x100002, 0, 1);
        a->AddProduct(0, 7);
        a->AddProduct(1, 998);
        a->SetWaitOption2(0, 2);
        a->SetFrequency(3);
        // The roll puts -500 into period 1 and leaves 1200 in the running period, so a save has to
        // carry both; the section test looks for the -500.
        a->AddIncome(-500);
        a->RollIncomePeriod();
        a->AddIncome(1200);
        a->SetAuxValue(9);
        a->SetName("East line");
        std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
        block[0] = 0x100005;
        block[15] = 77;
        a->SetSettingsBlock(block);
        // This schedule keeps routes, so its single station stop gives it one route, which the
        // section test expects back after loading.
        b->InsertStationStop(0, 0x100003, 0, 1);
        DeleteSchedule(uint32_t(gap->GetId()));
    }

    std::vector<uint8_t> Save(Game& g) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(SaveGameToMemory(g, bytes));
        return bytes;
    }

    // The "sch" section's content alone, on a stream of its own.
    static std::vector<uint8_t> SectionBytes() {
        std::vector<uint8_t> bytes;
        std::string text = "test";
        uint32_t version = 1;
        SaveStreamScope scope;
        EXPECT_TRUE(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
        uint32_t tag = ChunkTag("sch");
        BeginChunk(tag);
        EXPECT_TRUE(SaveSchedules());
        EndChunk();
        EXPECT_TRUE(CloseStream());
        return bytes;
    }
    static bool LoadSection(const std::vector<uint8_t>& bytes) {
        std::string text;
        uint32_t version = 0;
        SaveStreamScope scope;
        if (!BeginSaveStream(OpenMemoryReadStream(bytes), text, version))
            return false;
        // The same BeginChunk call serves both directions: when writing it takes the tag, when
        // reading it fills it in. The chunk and the stream are closed even if the tag or the
        // content is refused.
        uint32_t tag = 0;
        BeginChunk(tag);
        const bool ok = tag == ChunkTag("sch") && LoadSchedules();
        EndChunk();
        CloseStream();
        return ok;
    }

    Game game;
    std::vector<std::string> log;
    GameLogSink previous;
};

TEST_F(ScheduleTest, RegistersInTheFirstFreeEntry) {
    VehicleSchedule* a = CreateSchedule(false, 0);
    VehicleSchedule* b = CreateSchedule(false, 0);
    EXPECT_EQ(a->GetId(), 0);
    EXPECT_EQ(b->GetId(), 1);
    // With entry 0 freed and entry 1 still in use, the next schedule must fill the hole instead of
    // becoming number 2, so the count stays at 2.
    DeleteSchedule(0);
    EXPECT_EQ(GetSchedule(0), nullptr);
    EXPECT_EQ(CreateSchedule(false, 0)->GetId(), 0);
    EXPECT_EQ(GetScheduleCount(), 2u);
    EXPECT_EQ(GetSchedule(99), nullptr);
    // Only CreateSchedule registers; a schedule constructed directly has id -1 and takes no entry.
    VehicleSchedule loose(false, 0);
    EXPECT_EQ(loose.GetId(), -1);
}

TEST_F(ScheduleTest, ProductsCountOnlyTheUsedSlots) {
    VehicleSchedule s(false, 0);
    s.InsertStationStop(0, 0x100001, 0, 1);
    std::array<int32_t, StopRecord::kProductSlots> values;
    values.fill(-1);
    values[0] = 7;
    values[2] = 9;
    // The values are 7, -1, 9 and then only -1. With three slots used, the empty one is skipped
    // and 9 is read as product 1; with two used, 9 lies outside and product 1 is -1.
    s.SetProducts(0, 3, values);
    EXPECT_EQ(s.GetProduct(0, 0), 7);
    EXPECT_EQ(s.GetProduct(0, 1), 9);
    EXPECT_EQ(s.GetProduct(0, 2), -1);
    EXPECT_EQ(s.GetProductCount(0), 2u);
    s.SetProducts(0, 2, values);
    EXPECT_EQ(s.GetProduct(0, 1), -1);
    // A used-slot byte past 64 reads as 64.
    s.SetProducts(0, 200, values);
    const int32_t* entries = nullptr;
    EXPECT_EQ(s.GetProducts(0, &entries), 64u);
    // A stop that does not exist yields no products and also clears the pointer, so the caller is
    // not left with the array of the earlier call.
    EXPECT_EQ(s.GetProducts(5, &entries), 0u);
    EXPECT_EQ(entries, nullptr);
}

TEST_F(ScheduleTest, AddAndRemoveProducts) {
    VehicleSchedule s(false, 0);
    s.InsertStationStop(0, 0x100001, 0, 1);
    for (int32_t p = 0; p < 64; ++p)
        s.AddProduct(0, p % 2 ? 5 : 6);
    // All 64 slots are taken by now, 6 in the even ones and 5 in the odd ones, so this product is
    // dropped without displacing another.
    s.AddProduct(0, 11);
    EXPECT_EQ(s.CountProductAtStop(0, 11), 0u);
    const int32_t* entries = nullptr;
    EXPECT_EQ(s.GetProducts(0, &entries), 64u);
    // Only one of the 32 fives goes, and the free slot ends up last. Slot 61 still holds 5; had
    // the first five been cut out and the rest moved down, it would hold the 6 of slot 62. The
    // pointer fetched before the removal shows the change, so it points into the schedule's own
    // storage.
    s.RemoveProduct(0, 5);
    EXPECT_EQ(entries[63], -1);
    EXPECT_EQ(entries[61], 5);
    EXPECT_EQ(s.GetProducts(0, &entries), 63u);
    s.RemoveProduct(0, 42);
    EXPECT_EQ(s.GetProducts(0, &entries), 63u);
}

TEST_F(ScheduleTest, StationStopsCountOverWaypoints) {
    VehicleSchedule s(false, 0);
    EXPECT_TRUE(s.LacksStations(false));
    EXPECT_EQ(s.StationStopIndex(0), -1);
    EXPECT_EQ(s.GetProduct(0, 0), -1);
    s.AddProduct(0, 3); // no station stop: nothing happens
    // The waypoint takes position 0, so station stops 0 and 1 lie at positions 1 and 2. Insertion
    // goes by position, GetStationIdOfStop by station stop number.
    s.InsertWaypoint(0, 1, 2);
    s.InsertStationStop(1, 0x100001, 0, 1);
    s.InsertStationStop(2, 0x100002, 0, 1);
    EXPECT_EQ(s.GetStationStopCount(), 2u);
    EXPECT_EQ(s.GetStationIdOfStop(1), 0x100002u);
    // Past the station stops means station stop 0.
    EXPECT_EQ(s.GetStationIdOfStop(5), 0x100001u);
    EXPECT_FALSE(s.LacksStations(false));
    EXPECT_TRUE(s.LacksStations(true)); // the stations do not exist
    // The stop of that station goes with it, leaving the waypoint and the second station, which
    // moves up to station stop 0.
    s.RemoveStation(0x100001);
    EXPECT_EQ(s.GetStopCount(), 2u);
    EXPECT_EQ(s.GetStationIdOfStop(0), 0x100002u);
}

// Whether a stop's station is gone follows every change of the stops and
// of the world's stations, one after another on the same schedule.
TEST_F(ScheduleTest, AGoneStationOfAStopIsSeenAfterEachChange) {
    // Returns 0 if no station could be made. The first two calls pass 0xFFFFFFFF and use whatever
    // id comes back; later steps pass a definite id and check that the station gets exactly that
    // one.
    const auto makeStation = [](ObjectHandle id) {
        MapObject* made = CreateMapObject(kCategoryBuilding, kStationSubtype, id);
        return made ? made->GetId() : 0;
    };
    const ObjectHandle a = makeStation(0xFFFFFFFFu), b = makeStation(0xFFFFFFFFu);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const ObjectHandle unused = b + 50;
    VehicleSchedule s(false, 0);
    s.InsertStationStop(0, a, 0, 1);
    s.InsertStationStop(1, b, 0, 1);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool lacks;
    };
    // The order matters: each step starts from the stops and stations the one before it left
    // behind.
    const Step steps[] = {
        {"both stations stand", [] {}, false},
        {"a stop's station deleted", [&] { DeleteMapObject(b); }, true},
        {"a station made under its id", [&] { EXPECT_EQ(makeStation(b), b); }, false},
        {"a stop of no station added", [&] { s.InsertStationStop(2, unused, 0, 1); }, true},
        {"its station made", [&] { EXPECT_EQ(makeStation(unused), unused); }, false},
        {"that station deleted", [&] { DeleteMapObject(unused); }, true},
        {"its stop removed", [&] { s.RemoveStop(2); }, false},
        {"a schedule of no station taken over",
         [&] {
             // The station of this stop was deleted two steps earlier, so the answer must come
             // from the stops taken over, not from the old ones, whose stations still stand.
             VehicleSchedule other(false, 0);
             other.InsertStationStop(0, unused, 0, 1);
             s.TakeOver(other);
         },
         true},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(s.LacksStations(true), step.lacks) << step.what;
        // The second call changes nothing in between, so an answer remembered from the first must
        // be the same.
        EXPECT_EQ(s.LacksStations(true), step.lacks) << step.what << ", asked again";
    }
}

// Routes go with station stops, one each, and waypoints have none. The stops are waypoint,
// station, station before the removals, so taking out position 0 keeps both routes and each
// station removed after that costs one.
TEST_F(ScheduleTest, RemovingAWaypointLeavesTheRoutes) {
    VehicleSchedule s(true, 0);
    s.InsertStationStop(0, 0x100001, 0, 1);
    EXPECT_EQ(s.GetRouteCount(), 1u);
    s.InsertWaypoint(0, 1, 2);
    s.InsertStationStop(2, 0x100002, 0, 1);
    EXPECT_EQ(s.GetRouteCount(), 2u);
    s.RemoveStop(0);
    EXPECT_EQ(s.GetRouteCount(), 2u);
    s.RemoveStop(1);
    EXPECT_EQ(s.GetRouteCount(), 1u);
    s.RemoveStop(0);
    EXPECT_EQ(s.GetRouteCount(), 0u);
    // The schedule is empty here; removing a position that has no stop must simply do nothing.
    s.RemoveStop(0);
}

// Without a frequency the schedule is due even twice at the same time. With frequency 3 more than
// 25000 must have passed since it was last due: 25010 - 10 is exactly 25000 and refused, 25011
// passes. The interval then starts again at 25011, so 30000 is too early.
TEST_F(ScheduleTest, IsDueLimitsTheRate) {
    VehicleSchedule s(false, 0);
    EXPECT_TRUE(s.IsDue(10));
    EXPECT_TRUE(s.IsDue(10));
    s.SetFrequency(3);
    EXPECT_FALSE(s.IsDue(25010));
    EXPECT_TRUE(s.IsDue(25011));
    EXPECT_FALSE(s.IsDue(30000));
}

TEST_F(ScheduleTest, IncomeRollsOver) {
    VehicleSchedule s(false, 0);
    s.AddIncome(100);
    s.AddIncome(-30);
    // Rolling moves the running 70 to period 1 and starts a new period at 0. The second roll moves
    // that 0 along, so the 70 survives only in the total.
    s.RollIncomePeriod();
    EXPECT_EQ(s.GetPeriodIncome(1), 70);
    s.RollIncomePeriod();
    EXPECT_EQ(s.GetPeriodIncome(0), 0);
    EXPECT_EQ(s.GetPeriodIncome(1), 0);
    EXPECT_EQ(s.GetTotalIncome(), 70);
}

TEST_F(ScheduleTest, CopiesKeepTheSourceIdAndApplyBack) {
    MakeSchedules();
    VehicleSchedule* a = GetSchedule(0);
    // The copy carries id 0 without being in the list; the id tells ApplyScheduleCopy which
    // schedule to change. Income is not copied, and IsEqual does not look at it, since the two
    // compare equal while the source has earned money.
    std::unique_ptr<VehicleSchedule> copy = CopySchedule(*a, 0);
    EXPECT_EQ(copy->GetId(), 0);
    EXPECT_TRUE(copy->IsEqual(a));
    EXPECT_EQ(copy->GetTotalIncome(), 0);
    copy->InsertWaypoint(0, 3, 4);
    EXPECT_FALSE(copy->IsEqual(a));
    ASSERT_TRUE(ApplyScheduleCopy(*copy));
    // The listed schedule is changed in place: the pointer fetched before is still used, and its
    // three stops have become four.
    EXPECT_EQ(a->GetStopCount(), 4u);
    copy->SetId(1); // a free entry
    EXPECT_FALSE(ApplyScheduleCopy(*copy));
}

TEST_F(ScheduleTest, FlatFormRoundTrips) {
    MakeSchedules();
    // Past the station stops a schedule counts, its flat form holds the
    // routes of those it counts.
    VehicleSchedule* many = CreateSchedule(true, 0);
    for (uint32_t i = 0; i < 256; ++i)
        many->InsertStationStop(i, 0x100001 + i % 2, 0, 1);
    ASSERT_EQ(many->GetStationStopCount(), 255u);
    for (uint32_t id : {0u, 2u, uint32_t(many->GetId())}) {
        const VehicleSchedule& source = *GetSchedule(id);
        std::vector<uint8_t> flat;
        ASSERT_TRUE(source.WriteFlat(flat, 1u << 20));
        // Built without routes and without an id, so whatever matches the source afterwards must
        // have come from the flat form.
        VehicleSchedule read(false, 0);
        ASSERT_TRUE(read.ReadFlat(flat));
        EXPECT_TRUE(read.IsEqual(&source));
        EXPECT_EQ(read.GetName(), source.GetName());
        EXPECT_EQ(read.GetId(), source.GetId());
        std::vector<uint8_t> again;
        ASSERT_TRUE(read.WriteFlat(again, 1u << 20));
        EXPECT_EQ(again, flat);
        // The second argument is the largest size allowed, and none of these schedules fits in 100
        // bytes. This comes last because flat is no longer needed.
        EXPECT_FALSE(source.WriteFlat(flat, 100));
    }
}

TEST_F(ScheduleTest, DamagedFlatFormsAreRefused) {
    MakeSchedules();
    std::vector<uint8_t> flat;
    ASSERT_TRUE(GetSchedule(0)->WriteFlat(flat, 32768));
    VehicleSchedule target(false, 0);
    // One waypoint marks the target's old state; a refused read must leave it as the only stop.
    target.InsertWaypoint(0, 1, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut short", std::vector<uint8_t>(flat.begin(), flat.end() - 1)});
    cases.push_back({"trailing", flat});
    cases.back().bytes.push_back(0);
    cases.push_back({"huge stop count", flat});
    // The flat form opens with the stop count. At its end come the name's length, the name and 8
    // bytes that begin with the mode. "East line" has 9 characters, so the length stands 4 + 9 + 8
    // = 21 bytes before the end, which is the 12 + 9 used below.
    plat::StoreLE32(cases.back().bytes.data(), 0xFFFFFFFFu);
    cases.push_back({"bad mode", flat});
    plat::StoreLE32(cases.back().bytes.data() + flat.size() - 8, 9);
    cases.push_back({"huge name", flat});
    plat::StoreLE32(cases.back().bytes.data() + flat.size() - 12 - 9, 0x7FFFFFFFu);
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(target.ReadFlat(c.bytes)) << c.what;
        EXPECT_EQ(target.GetStopCount(), 1u) << c.what;
        EXPECT_FALSE(log.empty()) << c.what;
    }
}

TEST_F(ScheduleTest, SectionRoundTripsByteIdentically) {
    MakeSchedules();
    const std::vector<uint8_t> first = SectionBytes();
    DeleteAllSchedules();
    ASSERT_TRUE(LoadSection(first));
    EXPECT_EQ(GetScheduleCount(), 3u);
    EXPECT_EQ(GetSchedule(1), nullptr);
    ASSERT_NE(GetSchedule(0), nullptr);
    EXPECT_EQ(GetSchedule(0)->GetName(), "East line");
    EXPECT_EQ(GetSchedule(0)->GetPeriodIncome(1), -500);
    EXPECT_EQ(GetSchedule(2)->GetRouteCount(), 1u);
    // Compared before another schedule is created, since that would fill the gap and change the
    // bytes.
    EXPECT_EQ(SectionBytes(), first);
    // The freed id is taken first again.
    EXPECT_EQ(CreateSchedule(false, 0)->GetId(), 1);
}

TEST_F(ScheduleTest, SavedGameRoundTripsAndResetDeletes) {
    MakeSchedules();
    const std::vector<uint8_t> first = Save(game);
    DeleteAllSchedules();
    ASSERT_TRUE(LoadGameFromMemory(game, first));
    EXPECT_EQ(GetScheduleCount(), 3u);
    EXPECT_EQ(Save(game), first);
    game.Hooks().ResetWorld();
    EXPECT_EQ(GetScheduleCount(), 0u);
    // The reset has just emptied the list, so it is filled again to give the new game something to
    // delete.
    MakeSchedules();
    game.Hooks().NewGameInit(64, 64);
    EXPECT_EQ(GetScheduleCount(), 0u);
}

TEST_F(ScheduleTest, DamagedSectionsAreRefusedAndKeepTheList) {
    MakeSchedules();
    const std::vector<uint8_t> good = SectionBytes();
    // The section's content starts after the header chunk and the "sch" header.
    const size_t header = plat::LoadLE32(good.data() + 4);
    // A chunk's size includes its own 8 bytes of tag and size, so the header chunk's size is also
    // the offset of the section. From content on, the count is at 8, the ids 0 and 2 at 16 and 20,
    // and the first schedule's records start at 24.
    const size_t content = header + 8;
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // sdat: tag, size, count, element size, ids.
    const Case cases[] = {
        {"sdat tag", content, 0x12345678u},
        {"sdat count", content + 8, 1000000u},
        {"id beyond any list", content + 16, 0x7FFFFFFFu},
        {"ids out of order", content + 20, 0u},
        {"first schedule's size", content + 24 + 4, 3u},
        {"stop count", content + 24 + 8 + 8 + 8, 50000u},
        {"stop size", content + 24 + 8 + 8 + 8 + 4, 50000u},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so only one field is wrong at a time. The schedules in
        // the list must outlive every refusal.
        std::vector<uint8_t> bytes = good;
        ASSERT_LT(c.offset + 4, bytes.size()) << c.what;
        plat::StoreLE32(bytes.data() + c.offset, c.value);
        log.clear();
        EXPECT_FALSE(LoadSection(bytes)) << c.what;
        EXPECT_FALSE(log.empty()) << c.what;
        EXPECT_EQ(GetScheduleCount(), 3u) << c.what;
        EXPECT_EQ(GetSchedule(0)->GetName(), "East line") << c.what;
    }

    // The list and the record sets disagree: the second listed id (2) is not
    // its records', or records follow the listed ones.
    struct Mismatch {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* logged;
    };
    // Both cases pass the checks on the id list itself: 0 and 3 still ascend, and the extra
    // records leave the ids untouched. Only comparing the list with the records can find them out.
    const Mismatch mismatches[] = {
        {"a listed id whose records are another's",
         [&](std::vector<uint8_t>& b) { plat::StoreLE32(b.data() + content + 20, 3u); }, "are schedule 2's"},
        {"records beyond the listed ones",
         [&](std::vector<uint8_t>& b) {
             // The section's size counts its own tag and size.
             const size_t end = header + plat::LoadLE32(b.data() + header + 4);
             // A failed ASSERT returns from this lambda only, not from the test, and would leave
             // the bytes undamaged.
             ASSERT_LE(end, b.size());
             // Copied out first, because a vector must not be given a range of its own elements to
             // insert.
             const std::vector<uint8_t> records(b.begin() + std::ptrdiff_t(content + 24),
                                                b.begin() + std::ptrdiff_t(end));
             b.insert(b.begin() + std::ptrdiff_t(end), records.begin(), records.end());
             // The section's size grows by the same amount, so the added records count as part of
             // it and not as a chunk following it.
             plat::StoreLE32(b.data() + header + 4,
                             plat::LoadLE32(b.data() + header + 4) + uint32_t(records.size()));
         },
         "records beyond its"},
    };
    for (const Mismatch& m : mismatches) {
        std::vector<uint8_t> bytes = good;
        m.damage(bytes);
        log.clear();
        EXPECT_FALSE(LoadSection(bytes)) << m.what;
        // A refusal alone is not enough: the log must give the expected reason, or a load that
        // failed on something else would pass.
        bool named = false;
        for (const std::string& line : log)
            named = named || line.find(m.logged) != std::string::npos;
        EXPECT_TRUE(named) << m.what << ": " << (log.empty() ? std::string() : log.back());
        EXPECT_EQ(GetScheduleCount(), 3u) << m.what;
        EXPECT_EQ(GetSchedule(0)->GetName(), "East line") << m.what;
    }
}

TEST_F(ScheduleTest, AnOutOfRangeModeIsRepairedOnLoad) {
    VehicleSchedule* s = CreateSchedule(false, 0);
    // SetMode stores the value unchecked, so 9 reaches the saved bytes. Loading a section turns it
    // into 0 and logs that, whereas ReadFlat refuses the same mode outright.
    s->SetMode(9);
    const std::vector<uint8_t> bytes = SectionBytes();
    DeleteAllSchedules();
    ASSERT_TRUE(LoadSection(bytes));
    EXPECT_EQ(GetSchedule(0)->GetMode(), 0u);
    EXPECT_FALSE(log.empty());
}

} // namespace

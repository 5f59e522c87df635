// The schedule editor's rules on a small world: stops added from station
// clicks, deleting and the selection, when a schedule may be confirmed,
// the stop rows' figures, the marks on the map, the command Okay sends (a
// schedule too large for a message is refused), the consist rules, and the
// line schedule window's lines with their whole amounts.
#include "data/generated/vehicle_tables.h"
#include "ingame/idle_screen.h"
#include "ingame/line_schedule_window.h"
#include "ingame/schedule_editor.h"
#include "ingame/schedule_window.h"
#include "tests/ingame/shown_world.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_search.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle_motion.h"

#include <gtest/gtest.h>
#include <optional>

#include <limits>
#include <utility>

namespace {

constexpr int32_t kBusType = 0;

class ScheduleEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void SetUp() override {
        shown_.emplace(CurrentWorld());
        VehicleTestGame::Fund();
        Station* stops[2] = {};
        SetUpScheduleStations(stops, 10, 30, 10);
        a = stops[0];
        b = stops[1];
        c = TestStationOf(0, 50, 10);
        ASSERT_TRUE(a && b && c);
        bus = world.Buy(kBusType);
        ASSERT_NE(bus, nullptr);
        State().working = std::make_unique<VehicleSchedule>(false, 0);
        State().vehicle = bus->GetId();
    }
    std::optional<ShownWorld> shown_;

    // What the editor works on: its window's state.
    ScheduleEditorState& State() { return editor->State(); }
    const ScheduleEditorState& State() const { return editor->State(); }

    // The stations of the working schedule's stops, in order.
    std::vector<const Station*> Stops() const {
        std::vector<const Station*> out;
        const VehicleSchedule& s = *State().working;
        for (uint32_t i = 0; i < s.GetStopCount(); ++i)
            out.push_back(s.GetStopStation(i));
        return out;
    }
    bool Add(const Station* station, bool shift = false) {
        return AddStationStop(State(), *station, 0, shift);
    }

    VehicleTestGame world;
    Station *a = nullptr, *b = nullptr, *c = nullptr;
    Vehicle* bus = nullptr;
    // The editor's window, made but not shown: the consist's changes need
    // no dialog. It goes before the world it marks stations in.
    std::unique_ptr<UIF_Schedule> editor = std::make_unique<UIF_Schedule>();
};

TEST_F(ScheduleEditorTest, ClickedStationsBecomeStopsWhereTheSelectionSays) {
    ScheduleEditorState& state = State();
    EXPECT_TRUE(Add(a));
    // The same station twice in a row is appended once.
    EXPECT_FALSE(Add(a));
    EXPECT_TRUE(Add(b));
    EXPECT_EQ(Stops(), (std::vector<const Station*>{a, b}));
    EXPECT_EQ(state.selectedStop, 1);
    // With the first stop selected, a station goes in behind it.
    state.selectedStop = 0;
    EXPECT_TRUE(Add(c));
    EXPECT_EQ(Stops(), (std::vector<const Station*>{a, c, b}));
    // Shift replaces the selected stop, but not by a neighbour's station.
    state.selectedStop = 1;
    EXPECT_FALSE(Add(b, true));
    EXPECT_FALSE(Add(a, true));
    state.selectedStop = 0;
    EXPECT_TRUE(Add(b, true));
    EXPECT_EQ(Stops(), (std::vector<const Station*>{b, c, b}));
    // The fourth stop scrolls the rows so that the last three show.
    State() = ScheduleEditorState();
    state.working = std::make_unique<VehicleSchedule>(false, 0);
    state.vehicle = bus->GetId();
    for (const Station* s : {a, b, a, b})
        ASSERT_TRUE(Add(s));
    EXPECT_EQ(state.firstRow, 1);
    EXPECT_EQ(state.selectedStop, 3);
}

TEST_F(ScheduleEditorTest, ForeignStationsAndAGoneVehicleAddNothing) {
    Station* foreign = TestStationOf(0, 10, 40);
    ASSERT_NE(foreign, nullptr);
    foreign->SetUp(1, 1, foreign->GetKind(), 10, 40);
    EXPECT_FALSE(Add(foreign));
    // The editor keeps the vehicle's id: once it is sold, clicks do nothing.
    SellVehicleCommand sell(bus->GetId(), 0);
    world.game.Post(sell);
    world.game.DrainCommands();
    EXPECT_EQ(EditorVehicle(State()), nullptr);
    EXPECT_FALSE(Add(a));
    EXPECT_EQ(State().working->GetStopCount(), 0u);
}

TEST_F(ScheduleEditorTest, DeletingMovesTheSelection) {
    struct Case {
        int32_t selected;
        uint32_t deleted;
        int32_t expected;
    };
    for (const Case& k : {Case{2, 0, 1}, Case{1, 1, 1}, Case{2, 2, 1}, Case{0, 2, 0}}) {
        State() = ScheduleEditorState();
        State().working = std::make_unique<VehicleSchedule>(false, 0);
        State().vehicle = bus->GetId();
        for (const Station* s : {a, b, c})
            ASSERT_TRUE(Add(s));
        State().selectedStop = k.selected;
        DeleteEditorStop(State(), k.deleted);
        EXPECT_EQ(State().selectedStop, k.expected) << k.selected << " " << k.deleted;
    }
    // Deleting the only stop leaves no selection.
    State() = ScheduleEditorState();
    State().working = std::make_unique<VehicleSchedule>(false, 0);
    State().vehicle = bus->GetId();
    ASSERT_TRUE(Add(a));
    DeleteEditorStop(State(), 0);
    EXPECT_EQ(State().selectedStop, -1);
}

TEST_F(ScheduleEditorTest, ConfirmingNeedsTwoStopsAVehicleAndNoStationTwiceInARow) {
    VehicleSchedule& s = *State().working;
    ASSERT_TRUE(Add(a));
    EXPECT_FALSE(CanConfirmSchedule(s, true));
    ASSERT_TRUE(Add(b));
    EXPECT_TRUE(CanConfirmSchedule(s, true));
    EXPECT_FALSE(CanConfirmSchedule(s, false));
    // First and last stop at one station: they follow each other round.
    ASSERT_TRUE(Add(a));
    EXPECT_TRUE(HasRepeatedStation(s));
    EXPECT_FALSE(CanConfirmSchedule(s, true));
}

TEST_F(ScheduleEditorTest, RowFiguresSurviveTypesWithoutPowerOrSpeed) {
    VehicleRow* engineless = TestVehicleType(901, "Waggon", 1, -1);
    engineless->TractivePower = 0;
    engineless->TravelTimeMsPerSquare = 0;
    VehicleRow* engine = TestVehicleType(902, "Engine", 1, -1);
    engine->TractivePower = 50;
    struct Case {
        std::vector<int32_t> types;
        int64_t leg;
        int64_t expected;
    };
    for (const Case& k :
         {Case{{901}, 120, 0}, Case{{902}, 120, 240}, Case{{902, 901}, 7, 14}, Case{{}, 5, 0}})
        EXPECT_EQ(LegPowerPercent(k.leg, k.types), k.expected) << k.types.size();
    ASSERT_TRUE(Add(a));
    ASSERT_TRUE(Add(b));
    // A consist without an engine and a type without a speed give a text.
    const std::string text = ScheduleRowText(*State().working, 0, {901});
    EXPECT_NE(text.find(a->GetName()), std::string::npos) << text;
    EXPECT_EQ(ScheduleRowText(*State().working, 0, {}), "");
    EXPECT_EQ(ScheduleRowText(*State().working, 2, {901}), "");
    engineless->ConnectionType = engine->ConnectionType = -1;
}

TEST_F(ScheduleEditorTest, MarksStayInsideTheStationsAreaBits) {
    for (uint32_t area : {0u, 31u, 32u, 64u})
        a->MarkArea(area);
    for (uint32_t area : {65u, 95u, 96u, 1000u, 0xFFFFFFFFu})
        a->MarkArea(area);
    for (uint32_t column = 0; column < 96; ++column)
        EXPECT_EQ(a->IsColumnHighlighted(column), column == 0 || column == 31 || column == 32 || column == 64)
            << column;
    ASSERT_TRUE(Add(a));
    ASSERT_TRUE(Add(b));
    MarkScheduleStations(*State().working);
    EXPECT_TRUE(a->IsMarked());
    EXPECT_FALSE(a->IsColumnHighlighted(64));
    UnmarkScheduleStations(*State().working);
    EXPECT_FALSE(a->IsMarked() || b->IsMarked());
}

TEST_F(ScheduleEditorTest, OkaySendsTheScheduleAndRefusesOneTooLargeForAMessage) {
    ASSERT_TRUE(Add(a));
    ASSERT_TRUE(Add(b));
    State().consist[0] = bus->GetId();
    ASSERT_EQ(PostScheduleCommands(world.game, State()), SchedulePostResult::Posted);
    world.game.DrainCommands();
    ASSERT_NE(bus->GetSchedule(), nullptr);
    EXPECT_EQ(bus->GetSchedule()->GetStationStopCount(), 2u);
    EXPECT_EQ(State().working, nullptr);

    // 284 bytes a stop: 200 stops pass a message's 32 KiB.
    Vehicle* second = world.Buy(kBusType);
    ASSERT_NE(second, nullptr);
    State().working = std::make_unique<VehicleSchedule>(false, 0);
    State().vehicle = second->GetId();
    for (uint32_t i = 0; i < 200; ++i)
        State().working->InsertStationStop(i, (i % 2 ? a : b)->GetId(), 0, 1);
    std::vector<uint8_t> flat;
    EXPECT_FALSE(ScheduleMessage(*State().working, flat));
    EXPECT_EQ(PostScheduleCommands(world.game, State()), SchedulePostResult::TooLarge);
    world.game.DrainCommands();
    EXPECT_EQ(second->GetSchedule(), nullptr);
    ASSERT_NE(State().working, nullptr);
    EXPECT_EQ(State().working->GetStopCount(), 200u);
    // Without a vehicle nothing is sent either.
    State().vehicle = 0;
    EXPECT_EQ(PostScheduleCommands(world.game, State()), SchedulePostResult::NoVehicle);
}

// Editing a schedule takes only the company's vehicles from it: the id of
// a scrapped vehicle names nothing by now, or another company's vehicle,
// and the editor must neither put it in the consist nor send it the
// schedule (a line whose bus broke down is given a new bus from the pool).
TEST_F(ScheduleEditorTest, EditingAScheduleTakesOnlyTheCompanysVehicles) {
    Vehicle* waiting = world.Buy(kBusType);
    Vehicle* foreign = world.Buy(kBusType);
    Vehicle* scrapped = world.Buy(kBusType);
    ASSERT_TRUE(waiting && foreign && scrapped);
    foreign->SetOwner(1);
    const ObjectHandle gone = scrapped->GetId();
    DeleteMapObject(gone);
    const ObjectHandle own = bus->GetId(), pooled = waiting->GetId(), other = foreign->GetId();
    struct Case {
        const char* what;
        ObjectHandle runner;
        std::vector<ObjectHandle> block;
        ObjectHandle vehicle;
        std::vector<ObjectHandle> consist;
    };
    const Case cases[] = {
        {"a running bus keeps its own members", own, {own, gone, other, pooled}, own, {own, pooled}},
        {"the scrapped bus is gone", gone, {gone}, 0, {}},
        {"the scrapped bus's id is another company's vehicle now", other, {other, gone}, 0, {}},
    };
    for (const Case& k : cases) {
        VehicleSchedule schedule(false, k.runner);
        std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
        std::copy(k.block.begin(), k.block.end(), block.begin());
        schedule.SetSettingsBlock(block);
        State() = ScheduleEditorState();
        ScheduleEditorState& state = State();
        EditSchedule(state, schedule, 0);
        EXPECT_EQ(state.vehicle, k.vehicle) << k.what;
        std::vector<ObjectHandle> consist;
        for (ObjectHandle id : state.consist)
            if (id)
                consist.push_back(id);
        EXPECT_EQ(consist, k.consist) << k.what;
        ASSERT_NE(state.working, nullptr) << k.what;
        EXPECT_EQ(state.working->GetVehicle() ? state.working->GetVehicleHandle() : 0, k.vehicle) << k.what;
        if (!k.vehicle) {
            EXPECT_EQ(PostScheduleCommands(world.game, state), SchedulePostResult::NoVehicle) << k.what;
        }
    }
}

// The map finds a vehicle where it holds a lane of the tile, whatever its
// transport mode, a bus on a road bridge's deck too: its tooltip tells of
// it and a click opens its schedule (the pick used to look at the cell's
// bridge and tunnel slots, so a click on a bus opened the road
// construction under it). A tile with no vehicle leaves the click to what
// lies there.
TEST_F(ScheduleEditorTest, AClickOnAVehicleOnTheMapOpensItsSchedule) {
    Station* const stops[2] = {a, b};
    ScheduleBetween(*bus, stops);
    std::vector<uint32_t> opened;
    auto& edit = GetIdleScreenHooks().editVehicleSchedule;
    const auto installed = edit;
    edit = [&opened](uint32_t id, bool) { opened.push_back(id); };
    // The clicked vehicle answers with its type's sound, once a click.
    VehicleRow* row = VehicleTable::GetOrCreateRow(bus->GetVehicleType());
    const int32_t soundIndex = row->SoundIndex;
    row->SoundIndex = 7;
    std::vector<uint32_t> heard;
    VehicleStartSoundHook& sound = VehicleStartSoundOf();
    sound.on = [] { return true; };
    sound.play = [&heard](uint32_t event, int32_t, int32_t) { heard.push_back(event); };
    // Each mode on the ground, and the road on a deck.
    for (const auto& [mode, level] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{2u, 0u},
                                      std::pair{3u, 0u}, std::pair{0u, kLaneLevelDeck}}) {
        for (uint32_t lane = 0; lane < 2; ++lane) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " level " + std::to_string(level) + " lane " +
                         std::to_string(lane));
            opened.clear();
            heard.clear();
            SetLaneHolder(mode, 20, 20, lane, bus->GetId(), level);
            EXPECT_EQ(PickMovingObject(20, 20), bus);
            EXPECT_TRUE(HandleVehicleClick(20, 20, false));
            EXPECT_EQ(opened, std::vector<uint32_t>{bus->GetId()});
            EXPECT_EQ(heard, std::vector<uint32_t>{7});
            SetLaneHolder(mode, 20, 20, lane, 0, level);
        }
    }
    opened.clear();
    heard.clear();
    EXPECT_EQ(PickMovingObject(20, 20), nullptr);
    EXPECT_FALSE(HandleVehicleClick(20, 20, false));
    EXPECT_EQ(PickMovingObject(-1, 20), nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(heard.empty());
    edit = installed;
    sound.on = nullptr;
    sound.play = nullptr;
    row->SoundIndex = soundIndex;
}

// Aircraft hold no lanes: the map finds a plane by the tile its head
// stands on, in the air and standing at an airfield, so that its tooltip
// tells of it and a click opens its schedule (a click on a plane used to
// pass to the airfield under it, or to nothing in the air).
TEST_F(ScheduleEditorTest, AClickOnAnAircraftOpensItsScheduleInTheAirAndOnTheGround) {
    constexpr int32_t kBiplane = 18, kAirfield = 9;
    Station* fields[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        fields[i] = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        fields[i]->SetUp(0, 1, kAirfield, 6 + 36 * i, 40);
    }
    PlaceTestStations({fields[0], fields[1]});
    Vehicle* plane = world.Buy(kBiplane);
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(world.Schedule(*plane, {fields[0], fields[1]}));
    std::vector<uint32_t> opened;
    auto& edit = GetIdleScreenHooks().editVehicleSchedule;
    const auto installed = edit;
    edit = [&opened](uint32_t id, bool) { opened.push_back(id); };
    // Half way between the fields it flies; at the far one it stands.
    const struct {
        const char* where;
        bool onGround;
    } cases[] = {{"in the air", false}, {"at the far airfield", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.where);
        int32_t x = 0, y = 0;
        uint32_t frames = 0;
        for (; frames < 8000; ++frames) {
            plane->GetHeadPosition(x, y);
            if (k.onGround ? plane->GetStationUnderVehicle() == fields[1]
                           : plane->GetState() == kStateMoving && x >= 20 && x <= 28)
                break;
            world.RunFrames(1);
        }
        ASSERT_LT(frames, 8000u) << "state " << plane->GetState();
        opened.clear();
        EXPECT_EQ(PickMovingObject(x, y), plane);
        EXPECT_TRUE(HandleVehicleClick(x, y, false));
        EXPECT_EQ(opened, std::vector<uint32_t>{plane->GetId()});
        // Next to it nothing is picked.
        EXPECT_EQ(PickMovingObject(x + 1, y), nullptr);
    }
    edit = installed;
}

TEST_F(ScheduleEditorTest, ConsistRulesFollowMultipleTraction) {
    // 911 runs alone; 912 and 913 couple with their own vehicle type; 914
    // couples only with its own type.
    const struct {
        int32_t row, kind, multi;
    } types[] = {{911, 6, 0}, {912, 6, 1}, {913, 6, 1}, {914, 6, 2}, {915, 7, 1}};
    for (const auto& t : types) {
        VehicleRow* row = TestVehicleType(t.row, "T", 1, t.kind);
        row->CanMultiTraktion = t.multi;
    }
    struct Case {
        std::vector<int32_t> members;
        int32_t slot;
        int32_t type;
        bool expected;
        int32_t parts = -1;
    };
    const Case cases[] = {
        {{}, 0, 911, true},
        {{911}, 0, 912, true},
        {{911}, 1, 911, false},
        {{912}, 1, 911, false},
        {{912}, 1, 913, true},
        {{912, 913}, 2, 912, true},
        {{912}, 1, 915, false},
        {{911, 912}, 2, 912, false},
        {{914}, 1, 914, true},
        {{914}, 1, 912, false},
        {{912, 914}, 2, 913, false},
        {{914, 914}, 2, 914, true},
        // A lone vehicle laid out as three parts is replaced from any of them.
        {{912}, 2, 911, true, 3},
        {{912}, 3, 911, false, 3},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CanPlaceInConsist(k.members, k.slot, k.type, k.parts), k.expected)
            << k.members.size() << " members, slot " << k.slot << ", type " << k.type;
    for (const auto& t : types)
        VehicleTable::GetOrCreateRow(t.row)->ConnectionType = -1;
}

TEST_F(ScheduleEditorTest, LinesGatherSchedulesByNameWithWholeAmounts) {
    auto listed = [&](const std::string& name, int64_t income, std::vector<Station*> at) {
        VehicleSchedule* s = CreateSchedule(false, 0);
        s->SetName(name);
        for (uint32_t i = 0; i < at.size(); ++i)
            s->InsertStationStop(i, at[i]->GetId(), 0, 1);
        // Income arrives in 32-bit credits; the sums pass 32 bits.
        for (int32_t k = 0; k < 3; ++k)
            s->AddIncome(int32_t(income / 3));
        return s;
    };
    Station* foreign = TestStationOf(0, 10, 40);
    ASSERT_NE(foreign, nullptr);
    foreign->SetUp(1, 1, foreign->GetKind(), 10, 40);
    listed("West", 3000000000, {a, b});
    listed("East", 300, {b, c});
    listed("West", 600, {c, a});
    listed("Other", 900, {foreign, a});
    std::vector<LineRecord> lines = BuildLines(0, -1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "East");
    EXPECT_EQ(lines[1].name, "West");
    ASSERT_EQ(lines[1].children.size(), 2u);
    EXPECT_EQ(lines[1].count, 2);
    // Registered first, listed first.
    EXPECT_LT(lines[1].children[0].scheduleIndex, lines[1].children[1].scheduleIndex);
    EXPECT_EQ(lines[1].thisYear, 3000000000 + 600);
    EXPECT_EQ(lines[1].total, 3000000000 + 600);
    EXPECT_NE(LineAmountsText(lines[1]).find('\n'), std::string::npos);
    // A line of several schedules shows no icons.
    for (const std::string& icon : LineRowIcons(lines[1]))
        EXPECT_TRUE(icon.empty());
    // Deleting one schedule of two leaves the other's amounts and train,
    // closed; the last one takes the line away.
    lines[1].open = 1;
    lines[1].children[1].composition = {CompositionPart{kPartUnitTurned, 77}};
    EXPECT_TRUE(RemoveScheduleFromLine(lines, 1, 0));
    EXPECT_EQ(lines[1].total, 600);
    EXPECT_EQ(lines[1].count, 1);
    EXPECT_FALSE(lines[1].removed);
    EXPECT_EQ(lines[1].open, 0);
    ASSERT_EQ(lines[1].composition.size(), 1u);
    EXPECT_EQ(lines[1].composition[0].type, 77);
    EXPECT_FALSE(RemoveScheduleFromLine(lines, 1, 0)) << "removed twice";
    EXPECT_EQ(lines[1].count, 1);
    RemoveScheduleFromLine(lines, 1, 1);
    EXPECT_TRUE(lines[1].removed);
    EXPECT_FALSE(RemoveScheduleFromLine(lines, 7, 0));
    EXPECT_TRUE(BuildLines(1, -1).empty());
}

TEST_F(ScheduleEditorTest, LineRowsShowOpenLinesSchedulesAndOnlyOneLineOpens) {
    auto line = [](const char* name, int32_t schedules) {
        LineRecord record;
        record.name = name;
        record.count = schedules;
        for (int32_t k = 0; k < schedules; ++k) {
            LineRecord child;
            child.name = name + std::to_string(k);
            child.count = 1;
            record.children.push_back(child);
        }
        return record;
    };
    std::vector<LineRecord> lines = {line("A", 2), line("B", 3), line("C", 1), line("D", 1)};
    lines[2].removed = 1;
    auto names = [&](int32_t firstRow) {
        std::string out;
        for (const LineRecord* r : ShownRecords(lines, firstRow, 3))
            out += r->name + " ";
        return out;
    };
    // Opening through the tree: the item's flag and the line's byte agree,
    // and opening a second line closes the first.
    TreeListItem itemA, itemB, schedule;
    itemA.id = 0;
    itemB.id = 1;
    schedule.id = 0;
    schedule.parent = &itemA;
    TreeListItem* open = nullptr;
    EXPECT_EQ(names(0), "A B D ");
    itemA.expanded = true;
    SwitchOpenLine(lines, open, &itemA);
    EXPECT_EQ(open, &itemA);
    EXPECT_EQ(names(0), "A A0 A1 ");
    EXPECT_EQ(names(2), "A1 B D ");
    itemB.expanded = true;
    SwitchOpenLine(lines, open, &itemB);
    EXPECT_EQ(open, &itemB);
    EXPECT_FALSE(itemA.expanded);
    EXPECT_EQ(lines[0].open, 0);
    EXPECT_EQ(names(0), "A B B0 ");
    EXPECT_EQ(names(3), "B1 B2 D ");
    // A schedule row is no line; closing the open line forgets it.
    SwitchOpenLine(lines, open, &schedule);
    EXPECT_EQ(open, &itemB);
    itemB.expanded = false;
    SwitchOpenLine(lines, open, &itemB);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(names(0), "A B D ");
    EXPECT_EQ(names(5), "");
}

TEST_F(ScheduleEditorTest, OkayGivesTheScheduleToTheCloneTargetsToo) {
    Vehicle* twin = world.Buy(kBusType);
    Vehicle* other = world.Buy(kBusType);
    ASSERT_TRUE(twin && other);
    ASSERT_TRUE(world.Schedule(*bus, {a, b}));
    ASSERT_TRUE(world.Schedule(*twin, {a, b}));
    ASSERT_TRUE(world.Schedule(*other, {b, c}));
    const auto targets = FindCloneTargets(*bus);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].vehicle, twin->GetId());

    ScheduleEditorState& state = State();
    state.working = CopySchedule(*bus->GetSchedule(), bus->GetId());
    state.consist = {bus->GetId()};
    state.cloneTargets = targets;
    state.selectedStop = -1;
    ASSERT_TRUE(Add(c));
    ASSERT_EQ(PostScheduleCommands(world.game, state), SchedulePostResult::Posted);
    world.game.DrainCommands();
    for (const Vehicle* v : {bus, twin}) {
        ASSERT_NE(v->GetSchedule(), nullptr);
        EXPECT_EQ(v->GetSchedule()->GetStationStopCount(), 3u);
    }
    EXPECT_EQ(other->GetSchedule()->GetStationStopCount(), 2u);
}

// The editor's consist on a pool of four buses, one clone target beside it.
class ScheduleConsistTest : public ScheduleEditorTest {
protected:
    void SetUp() override {
        ScheduleEditorTest::SetUp();
        previous = GetCurrentPlayer();
        SetCurrentPlayer(GetPlayer(0));
        for (int k = 0; k < 3; ++k)
            ASSERT_NE(world.Buy(kBusType), nullptr);
        State().working->SetMode(uint32_t(std::max(VehicleTable::Find(kBusType)->ConnectionType, 0)));
        State().vehicle = 0;
        ScheduleEditorState::CloneTarget target;
        target.vehicle = bus->GetId();
        State().cloneTargets = {target};
        editor->BuildVehiclePoolTree();
    }
    void TearDown() override {
        SetCurrentPlayer(previous);
        ScheduleEditorTest::TearDown();
    }
    int32_t FreeBus() const { return editor->FindPoolEntry(kBusType, bus->GetLoadVariant()); }
    std::vector<ObjectHandle> Consist() const {
        const auto& members = State().consist;
        return {members.begin(), members.end()};
    }
    std::vector<ObjectHandle> Target() const {
        const auto& block = State().cloneTargets.at(0).consist;
        return {block.begin(), block.begin() + 8};
    }

    Player* previous = nullptr;
};

TEST_F(ScheduleConsistTest, TakingAndRemovingKeepsConsistAndClonesPackedAndAlike) {
    ScheduleEditorState& state = State();
    editor->SetConsistSlot(0, FreeBus());
    // A slot past the members appends: the clone target gets its own bus there.
    editor->SetConsistSlot(5, FreeBus());
    const ObjectHandle first = state.consist[0], second = state.consist[1];
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Consist(), (std::vector<ObjectHandle>{first, second, 0, 0, 0, 0, 0, 0}));
    const std::vector<ObjectHandle> target = Target();
    ASSERT_TRUE(target[0] && target[1] && !target[2]);
    for (ObjectHandle id : {target[0], target[1]})
        EXPECT_TRUE(id != first && id != second);
    // The leader sets up the editor and the schedule; the block holds the consist.
    EXPECT_EQ(state.vehicle, first);
    EXPECT_EQ(state.working->GetVehicleHandle(), first);
    EXPECT_EQ(state.working->GetSettingsBlock()[1], second);
    // All four buses are used; taking or replacing finds none.
    EXPECT_EQ(FreeBus(), -1);

    // Slots outside the consist change nothing.
    editor->SetConsistSlot(8, 0);
    editor->SetConsistSlot(-1, -1);
    editor->SetConsistSlot(4, -1);
    EXPECT_EQ(Consist(), (std::vector<ObjectHandle>{first, second, 0, 0, 0, 0, 0, 0}));

    // Removing the leader moves the second forward, in the clone too, and
    // the pooled second bus becomes the editor vehicle.
    editor->SetConsistSlot(0, -1);
    EXPECT_EQ(Consist(), (std::vector<ObjectHandle>{second, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Target(), (std::vector<ObjectHandle>{target[1], 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state.vehicle, second);
    EXPECT_EQ(state.working->GetSettingsBlock()[0], second);

    // Replacing swaps the member and the clone's alike; the old ones are free again.
    const int32_t spare = FreeBus();
    ASSERT_GE(spare, 0);
    editor->SetConsistSlot(0, spare);
    EXPECT_NE(state.consist[0], second);
    EXPECT_NE(Target()[0], target[1]);
    EXPECT_GE(FreeBus(), 0);

    // The last member out: no editor vehicle is left.
    editor->SetConsistSlot(0, -1);
    EXPECT_EQ(Consist(), std::vector<ObjectHandle>(8, 0));
    EXPECT_EQ(state.vehicle, 0u);
}

TEST_F(ScheduleConsistTest, AVehicleLeavingTheWorldLeavesTheConsistAndEndsCloning) {
    editor->SetConsistSlot(0, FreeBus());
    editor->SetConsistSlot(1, FreeBus());
    const std::vector<ObjectHandle> consist = Consist(), target = Target();
    struct Case {
        const char* what;
        ObjectHandle removed;
        std::vector<ObjectHandle> consistAfter;
        bool clonesKept;
    } cases[] = {
        {"a stranger", 999999, consist, true},
        {"a clone target's bus", target[1], consist, false},
        {"the consist's leader", consist[0], {consist[1], 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& k : cases) {
        State().consist = {consist[0], consist[1]};
        ScheduleEditorState::CloneTarget clone;
        std::copy(target.begin(), target.end(), clone.consist.begin());
        State().cloneTargets = {clone};
        editor->OnVehicleRemoved(k.removed);
        EXPECT_EQ(Consist(), k.consistAfter) << k.what;
        EXPECT_EQ(State().cloneTargets.empty(), !k.clonesKept) << k.what;
    }
    // A vehicle of the open schedule fills only an empty slot; slot 0 leads.
    State().consist = {};
    editor->OnPoolVehicleAdded(0, consist[1]);
    editor->OnPoolVehicleAdded(0, consist[0]);
    editor->OnPoolVehicleAdded(8, consist[0]);
    EXPECT_EQ(Consist(), (std::vector<ObjectHandle>{consist[1], 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(State().vehicle, consist[1]);
    EXPECT_EQ(State().working->GetVehicleHandle(), consist[1]);
}

TEST_F(ScheduleConsistTest, ButtonsCountPartsAndNoMoreThanEightStay) {
    // An engine that is laid out as three parts.
    constexpr int32_t kTriple = 916;
    VehicleRow* row = TestVehicleType(kTriple, "Triple", 1, 6);
    row->CanMultiTraktion = 1;
    row->VehicleLayout.Resize(3, 1);
    for (uint32_t k = 0; k < 3; ++k)
        row->VehicleLayout.SetCell(k, 0, float(k == 1 ? 2 : 1));
    for (int k = 0; k < 3; ++k)
        ASSERT_NE(world.Buy(kTriple), nullptr);
    State().cloneTargets.clear();
    State().working->SetMode(1);
    editor->BuildVehiclePoolTree();
    const int32_t variant = 0;
    auto take = [&](int32_t slot) { editor->SetConsistSlot(slot, editor->FindPoolEntry(kTriple, variant)); };
    take(0);
    take(3);
    const std::vector<ObjectHandle> two = Consist();
    ASSERT_TRUE(two[0] && two[1]);
    // A third engine would make nine parts: it goes back to the pool.
    take(6);
    EXPECT_EQ(Consist(), two);
    EXPECT_GE(editor->FindPoolEntry(kTriple, variant), 0);
    // Part 4 belongs to the second engine.
    editor->SetConsistSlot(4, -1);
    EXPECT_EQ(Consist(), (std::vector<ObjectHandle>{two[0], 0, 0, 0, 0, 0, 0, 0}));
    row->ConnectionType = -1;
}

// The first n slots of a stop.
std::vector<int32_t> Head(const VehicleSchedule& s, uint32_t stop, size_t n) {
    const LoadSlots slots = GetStopSlots(s, stop);
    return std::vector<int32_t>(slots.begin(), slots.begin() + n);
}

TEST_F(ScheduleEditorTest, LoadSlotsFillBackCloseGapsAndShareLoadsEvenly) {
    for (const Station* s : {a, b, c})
        ASSERT_TRUE(Add(s));
    VehicleSchedule& s = *State().working;
    // Shift fills the empty slots before the one set.
    SetSlotProduct(s, 0, 3, 7, true);
    EXPECT_EQ(Head(s, 0, 5), (std::vector<int32_t>{7, 7, 7, 7, -1}));
    SetSlotProduct(s, 0, 4, 9, false);
    SetSlotProduct(s, 0, 5, 9, false);
    SetSlotProduct(s, 0, 6, 7, false);
    // Clearing closes the gap; with Shift the run of equal slots goes whole.
    SetSlotProduct(s, 0, 0, -1, false);
    EXPECT_EQ(Head(s, 0, 7), (std::vector<int32_t>{7, 7, 7, 9, 9, 7, -1}));
    SetSlotProduct(s, 0, 2, -1, true);
    EXPECT_EQ(Head(s, 0, 4), (std::vector<int32_t>{9, 9, 7, -1}));
    // A shared load at one stop comes to every stop, and goes from all.
    SetSlotProduct(s, 1, 1, 998, false);
    for (uint32_t stop : {0u, 1u, 2u}) {
        const LoadSlots slots = GetStopSlots(s, stop);
        EXPECT_EQ(std::count(slots.begin(), slots.end(), 998), 1) << stop;
    }
    EXPECT_EQ(Head(s, 0, 4), (std::vector<int32_t>{9, 9, 7, 998}));
    EXPECT_EQ(Head(s, 2, 2), (std::vector<int32_t>{998, -1}));
    SetSlotProduct(s, 2, 0, -1, false);
    for (uint32_t stop : {0u, 1u, 2u}) {
        const LoadSlots slots = GetStopSlots(s, stop);
        EXPECT_EQ(std::count(slots.begin(), slots.end(), 998), 0) << stop;
    }
    // Slots past the capacity are emptied; out-of-range slots change nothing.
    ClearSlotsFrom(s, 1);
    EXPECT_EQ(Head(s, 0, 3), (std::vector<int32_t>{9, -1, -1}));
    SetSlotProduct(s, 0, 64, 5, false);
    SetSlotProduct(s, 9, 0, 5, false);
    EXPECT_EQ(Head(s, 0, 2), (std::vector<int32_t>{9, -1}));
}

TEST(ScheduleSlotCapacity, CountsTheLeaderOrTheTrainUpToItsEnd) {
    struct Case {
        uint32_t mode;
        std::vector<std::pair<uint32_t, int32_t>> members;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, {}, 0},
        {0, {{12, 1}, {30, 1}}, 12},
        {0, {{100, 1}}, 64},
        {1, {{0, 6}, {10, 7}, {10, 7}}, 20},
        {1, {{0, 6}, {10, 17}, {10, 7}}, 10},
        {1, {{40, 7}, {40, 7}}, 64},
        {1, std::vector<std::pair<uint32_t, int32_t>>(9, {5, 7}), 40},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ComputeSlotCapacity(k.mode, k.members), k.expected) << k.mode << " " << k.members.size();
}

// A direction bit of a step between neighbouring tiles: 2 x grows, 8 x
// falls, 4 y grows, 1 y falls.
uint32_t StepBits(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return (x1 > x0 ? 2u : x1 < x0 ? 8u : 0u) | (y1 > y0 ? 4u : y1 < y0 ? 1u : 0u);
}

TEST_F(ScheduleEditorTest, OnlyStopsTheVehicleCanReachMayBeConfirmed) {
    Station *ra = nullptr, *rb = nullptr;
    LayoutTile pa, pb;
    ASSERT_TRUE(JoinTestRoadStops(ra, rb, pa, pb));
    // A stop no road leads to.
    Station* off = TestStationOf(0, 70, 60);
    ASSERT_NE(off, nullptr);
    PlaceTestStations({off});
    struct Case {
        const char* name;
        std::vector<Station*> stops;
        int32_t unreachable;
    };
    for (const Case& k : {
             Case{"joined by road", {ra, rb}, -1},
             Case{"joined, in the other order", {rb, ra}, -1},
             Case{"one stop off the road", {ra, rb, off}, 0},
             Case{"stations without a way between", {a, b}, 0},
         }) {
        VehicleSchedule s(false, 0);
        for (Station* station : k.stops)
            s.InsertStationStop(s.GetStopCount(), station->GetId(), 0, 1);
        EXPECT_EQ(FirstUnreachableStop(s, bus->GetId()), k.unreachable) << k.name;
        // Without the route test the same schedule may be confirmed.
        EXPECT_TRUE(CanConfirmSchedule(s, true)) << k.name;
        EXPECT_EQ(CanConfirmSchedule(s, true, bus->GetId()), k.unreachable < 0) << k.name;
    }
}

TEST_F(ScheduleEditorTest, TheLegPreviewFollowsTheRouteTileByTile) {
    Station *ra = nullptr, *rb = nullptr;
    LayoutTile pa, pb;
    ASSERT_TRUE(JoinTestRoadStops(ra, rb, pa, pb));
    VehicleSchedule s(true, bus->GetId());
    s.SetMode(0);
    s.InsertStationStop(0, ra->GetId(), bus->GetId(), 1);
    s.InsertStationStop(1, rb->GetId(), bus->GetId(), 1);
    const std::vector<LegMarker> leg = LegPreviewMarkers(s, 0);
    // Down to y 30, along it and up again: at least the two straight runs.
    ASSERT_GE(leg.size(), size_t(std::abs(pb.x - pa.x)) + 2);
    // Each marker points to the tiles before and after it, and only there.
    for (size_t i = 0; i < leg.size(); ++i) {
        uint32_t expected = 0;
        if (i + 1 < leg.size())
            expected |= StepBits(leg[i].x, leg[i].y, leg[i + 1].x, leg[i + 1].y);
        if (i > 0)
            expected |= StepBits(leg[i].x, leg[i].y, leg[i - 1].x, leg[i - 1].y);
        ASSERT_EQ(leg[i].mask, expected) << i;
        if (i > 0) {
            ASSERT_EQ(std::abs(leg[i].x - leg[i - 1].x) + std::abs(leg[i].y - leg[i - 1].y), 1) << i;
        }
    }
    // A schedule that keeps no routes, and one whose only stop has no leg,
    // show nothing; neither may a click turn their legs.
    VehicleSchedule flat(false, 0);
    flat.InsertStationStop(0, ra->GetId(), 0, 1);
    flat.InsertStationStop(1, rb->GetId(), 0, 1);
    EXPECT_TRUE(LegPreviewMarkers(flat, 0).empty());
    EXPECT_FALSE(EditLegAt(flat, 0, leg[1].x, leg[1].y));
    VehicleSchedule single(true, bus->GetId());
    single.InsertStationStop(0, ra->GetId(), bus->GetId(), 1);
    EXPECT_TRUE(LegPreviewMarkers(single, 0).empty());
}

// The stop rows of every kind of vehicle give the length of the leg to
// the next stop and that length against the vehicle's power: two stations
// of the mode ten squares apart, joined by a way that runs twenty squares
// south and back (aircraft fly straight, ships may cut its two corners).
TEST(ScheduleLegLength, EveryKindOfVehicleShowsTheLengthOfItsLeg) {
    LoadShippedVehicleData();
    struct Case {
        const char* what;
        int32_t mode;
        int32_t type;
        int64_t cut;
    };
    for (const Case& k :
         {Case{"bus", 0, 0, 0}, Case{"train", 1, 8, 0}, Case{"ferry", 2, 16, 2}, Case{"biplane", 3, 18, 0}}) {
        SCOPED_TRACE(k.what);
        VehicleTestGame game;
        // The rows are the schedule window's: they show its game's world.
        const ShownWorld shown(game.game.GetWorld());
        Station* a = TestStationOf(k.mode, 10, 10);
        Station* b = TestStationOf(k.mode, 40, 10);
        ASSERT_TRUE(a && b);
        LayoutTile pa, pb;
        ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
        {
            // Before the way is laid only an aircraft has a leg.
            VehicleSchedule loose(k.mode == 1, 0);
            loose.SetMode(uint32_t(k.mode));
            loose.InsertStationStop(0, a->GetId(), 0, 1);
            loose.InsertStationStop(1, b->GetId(), 0, 1);
            EXPECT_EQ(LegLength(loose, 0) != 0, k.mode == 3);
        }
        const std::initializer_list<std::pair<uint32_t, uint32_t>> way = {{uint32_t(pa.x), uint32_t(pa.y)},
                                                                          {uint32_t(pa.x), 30},
                                                                          {uint32_t(pb.x), 30},
                                                                          {uint32_t(pb.x), uint32_t(pb.y)}};
        if (k.mode <= 1) {
            JoinTestStations(uint32_t(k.mode), a, b, way);
        } else {
            if (k.mode == 2)
                LayTestWaterWay(way);
            PlaceTestStations({a, b});
            NoteWaterNetworkChanged();
        }
        const int64_t dx = std::abs(pb.x - pa.x);
        const int64_t expected =
            k.mode == 3 ? std::max<int64_t>(dx, std::abs(pb.y - pa.y)) : (30 - pa.y) + dx + (30 - pb.y);
        VehicleSchedule s(k.mode == 1, 0);
        s.SetMode(uint32_t(k.mode));
        s.InsertStationStop(0, a->GetId(), 0, 1);
        EXPECT_EQ(LegLength(s, 0), 0) << "a single stop has no leg";
        s.InsertStationStop(1, b->GetId(), 0, 1);
        const int64_t leg = LegLength(s, 0);
        EXPECT_GE(leg, expected - k.cut);
        EXPECT_LE(leg, expected);
        EXPECT_EQ(LegLength(s, 1), leg) << "the way back is as long";
        const VehicleRow* row = VehicleTable::Find(k.type);
        ASSERT_TRUE(row && row->ConnectionType == k.mode && row->TractivePower > 0);
        const std::string text = ScheduleRowText(s, 0, {k.type});
        const std::string figures =
            "leg " + std::to_string(leg) + " - " + std::to_string(leg * 100 / row->TractivePower) + " ";
        EXPECT_NE(text.find(figures), std::string::npos) << text;
    }
}

TEST(ScheduleLoadSlotColumns, EveryUsableSlotComesIntoViewAndNoneBeyond) {
    struct Case {
        const char* name;
        uint32_t capacity;
        int32_t slot, column;
        int32_t nextSlot, nextColumn;
    };
    for (const Case& c : {
             Case{"within the first 16", 40, 3, 0, 4, 0},
             Case{"past the shown 16 the columns scroll", 40, 15, 0, 16, 1},
             Case{"far along a long consist", 64, 40, 25, 41, 26},
             Case{"the last of 64", 64, 63, 48, 63, 48},
             Case{"the last usable of 20", 20, 19, 4, 19, 4},
             Case{"a small capacity never scrolls", 4, 2, 0, 3, 0},
             Case{"a selection left of the view scrolls back", 40, 2, 10, 3, 3},
         }) {
        int32_t slot = c.slot, column = c.column;
        AdvanceLoadSlot(slot, column, c.capacity);
        EXPECT_EQ(slot, c.nextSlot) << c.name;
        EXPECT_EQ(column, c.nextColumn) << c.name;
    }
    // The first column keeps the view within the capacity.
    EXPECT_EQ(ClampSlotColumn(30, 20), 4);
    EXPECT_EQ(ClampSlotColumn(5, 10), 0);
    EXPECT_EQ(ClampSlotColumn(60, 200), 48);
    EXPECT_EQ(ClampSlotColumn(-3, 64), 0);
}

} // namespace

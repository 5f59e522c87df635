#include "transport/signals.h"

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/files/memory_save.h"
#include "tests/shipped_data.h"
#include "tests/transport/piece_track_fixture.h"
#include "tests/transport/route_network.h"
#include "tests/world/world_fixture.h"
#include "transport/route_planner.h"
#include "transport/special_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <vector>

namespace {

constexpr uint32_t kSectionTag = ChunkTag("SIGL");

// The signals' section framed as the saved game frames it.
std::vector<uint8_t> SavedSignalSection() {
    return StoreSection([] { EXPECT_TRUE(SerializeSignals()); }, kSectionTag);
}

bool LoadSignalSection(std::span<const uint8_t> bytes) {
    return ReadsSection(bytes, SerializeSignals, kSectionTag);
}

// Where a chunk with the tag begins in saved bytes.
uint8_t* FindChunk(std::vector<uint8_t>& bytes, uint32_t tag) {
    uint8_t le[4];
    plat::StoreLE32(le, tag);
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(le), std::end(le));
    EXPECT_NE(it, bytes.end());
    return it == bytes.end() ? nullptr : &*it;
}

class SignalsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RouteNetwork net;
        net.Run(1, 2, 5, 20, 5);
        net.Apply();
        WorldSignals().railVehiclesOnTile = [this](uint32_t x, uint32_t y, std::vector<SignalVehicle>& out) {
            auto it = vehicles_.find({x, y});
            if (it != vehicles_.end())
                out.push_back(it->second);
        };
    }

    std::map<std::pair<uint32_t, uint32_t>, SignalVehicle> vehicles_;
};

TEST_F(SignalsTest, RegistryReusesTheLowestFreeId) {
    for (uint32_t x = 3; x < 8; ++x)
        EXPECT_EQ(CreateSignal(x, 5, 0)->id, x - 2);
    EXPECT_EQ(SignalSlotCount(), 100u);
    EXPECT_EQ(Map().GetRouteSignal(5, 5), 3u);
    DeleteSignal(3);
    EXPECT_EQ(GetSignal(3), nullptr);
    Signal* again = CreateSignal(12, 5, 1);
    EXPECT_EQ(again->id, 3u);
    EXPECT_EQ(GetSignal(3), again);
    EXPECT_EQ(GetSignal(0), nullptr);
    EXPECT_EQ(GetSignal(101), nullptr);
    EXPECT_FALSE(IsSignalBlocked(55, 0));
    DeleteAllSignals();
    EXPECT_EQ(SignalSlotCount(), 0u);
}

// The tile's cell forgets a deleted signal, so that the next signal given
// the same id is not found on that tile too.
TEST_F(SignalsTest, DeletingClearsTheCellThatNamesTheSignal) {
    Signal* a = CreateSignal(5, 5, 0);
    DeleteSignal(a->id);
    EXPECT_EQ(Map().GetRouteSignal(5, 5), 0u);
    CreateSignal(9, 5, 0);
    EXPECT_EQ(Map().GetRouteSignal(5, 5), 0u);
    EXPECT_EQ(Map().GetRouteSignal(9, 5), 1u);
    // A cell that names another signal by now keeps it.
    Signal* b = CreateSignal(11, 5, 0);
    Map().SetRouteSignal(11, 5, 77);
    DeleteSignal(b->id);
    EXPECT_EQ(Map().GetRouteSignal(11, 5), 77u);
}

TEST_F(SignalsTest, FacingSignalsBoundEachOthersBlock) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(10, 5, 0);
    RefreshSignalsIfDirty();
    EXPECT_EQ(west->directions[1].bounding, (std::vector<SignalLink>{{east->id, 3}}));
    EXPECT_EQ(east->directions[3].bounding, (std::vector<SignalLink>{{west->id, 1}}));
    EXPECT_TRUE(west->directions[3].bounding.empty());
    EXPECT_EQ(west->directions[1].counted, (std::vector<SignalLink>{{east->id, 3}}));
    EXPECT_TRUE(west->directions[0].bounding.empty());

    EXPECT_TRUE(west->Reserve(2));
    EXPECT_TRUE(IsSignalBlocked(east->id, 3));
    EXPECT_FALSE(west->Reserve(2));
    EXPECT_FALSE(east->Reserve(8));
    west->Release(2);
    EXPECT_FALSE(IsSignalBlocked(west->id, 1));
    EXPECT_FALSE(IsSignalBlocked(east->id, 3));
    EXPECT_TRUE(east->Reserve(8));
}

TEST_F(SignalsTest, CountersNeverGoBelowZero) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(10, 5, 0);
    RefreshSignalsIfDirty();
    ASSERT_TRUE(west->Reserve(2));
    EXPECT_EQ(west->directions[1].counter, 1);
    EXPECT_EQ(east->directions[3].counter, 1);
    for (int i = 0; i < 3; ++i) {
        west->Release(2);
        west->LeaveBlock(2);
        east->LeaveBlock(8);
    }
    EXPECT_EQ(west->directions[1].counter, 0);
    EXPECT_EQ(east->directions[3].counter, 0);
    EXPECT_FALSE(west->Reserve(3));
    EXPECT_FALSE(west->Reserve(0));
}

TEST_F(SignalsTest, PreviewedSignalTakesNoPart) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* middle = CreateSignal(8, 5, 0);
    middle->preview = 1;
    Signal* east = CreateSignal(12, 5, 0);
    RefreshSignalsIfDirty();
    EXPECT_EQ(west->directions[1].bounding, (std::vector<SignalLink>{{east->id, 3}}));
    EXPECT_TRUE(middle->directions[1].bounding.empty());
    middle->Commit();
    RefreshSignalsIfDirty();
    EXPECT_EQ(west->directions[1].bounding, (std::vector<SignalLink>{{middle->id, 3}}));
}

TEST_F(SignalsTest, VehiclesInABlockAreCounted) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(12, 5, 0);
    vehicles_[{8, 5}] = {40, 2};
    RefreshSignalsIfDirty();
    // Seen from both sides; counted by the signal it drives towards.
    EXPECT_TRUE(IsSignalBlocked(west->id, 1));
    EXPECT_TRUE(IsSignalBlocked(east->id, 3));
    EXPECT_EQ(east->directions[3].counter, 1);
    EXPECT_EQ(west->directions[1].counter, 0);
    EXPECT_FALSE(IsSignalBlocked(east->id, 1));

    // Recomputed only once something changed.
    vehicles_.clear();
    RefreshSignalsIfDirty();
    EXPECT_TRUE(IsSignalBlocked(east->id, 3));
    MarkSignalsDirty();
    RefreshSignalsIfDirty();
    EXPECT_FALSE(IsSignalBlocked(east->id, 3));
}

// A vehicle without a heading (just set down, its trail on one tile) is
// in every block of its tile, seen and counted from each side; on a
// signal's tile, in the blocks both ways.
TEST_F(SignalsTest, AVehicleWithoutAHeadingCountsInEveryBlockOfItsTile) {
    struct Case {
        const char* what;
        uint32_t x;
    };
    for (const Case& c : {Case{"between the signals", 8}, Case{"on the middle signal", 10}}) {
        SCOPED_TRACE(c.what);
        DeleteAllSignals();
        Signal* west = CreateSignal(5, 5, 0);
        Signal* middle = CreateSignal(10, 5, 0);
        Signal* east = CreateSignal(15, 5, 0);
        vehicles_.clear();
        vehicles_[{c.x, 5}] = {40, 0};
        RefreshSignalsIfDirty();
        EXPECT_TRUE(IsSignalBlocked(west->id, 1));
        EXPECT_TRUE(IsSignalBlocked(middle->id, 3));
        EXPECT_EQ(west->directions[1].counter, 1);
        EXPECT_EQ(middle->directions[3].counter, 1);
        const bool onMiddle = c.x == middle->x;
        EXPECT_EQ(IsSignalBlocked(middle->id, 1), onMiddle);
        EXPECT_EQ(IsSignalBlocked(east->id, 3), onMiddle);
        EXPECT_FALSE(IsSignalBlocked(west->id, 3));
    }
}

// A counting signal counts on through a signal of kind 1 up to the next
// counting one, and stops without counting at a signal of another kind:
// west (5) and east (15) count, the middle (10) is of the case's kind.
// A train at 12 heads east, one at 8 west.
TEST_F(SignalsTest, CountingGoesOnThroughSignalsOfKindOneOnly) {
    struct Case {
        int32_t middleKind;
        bool westCountsMiddle;
        bool westCountsEast;
        int32_t counters;
    };
    for (const Case& c : {Case{0, true, false, 1}, Case{1, false, true, 1}, Case{2, false, false, 0}}) {
        SCOPED_TRACE(c.middleKind);
        DeleteAllSignals();
        Signal* west = CreateSignal(5, 5, 0);
        Signal* middle = CreateSignal(10, 5, c.middleKind);
        Signal* east = CreateSignal(15, 5, 0);
        vehicles_.clear();
        vehicles_[{12, 5}] = {40, 2};
        vehicles_[{8, 5}] = {41, 8};
        RefreshSignalsIfDirty();
        EXPECT_EQ(west->directions[1].bounding, (std::vector<SignalLink>{{middle->id, 3}}));
        std::vector<SignalLink> counted;
        if (c.westCountsMiddle)
            counted.push_back({middle->id, 3});
        if (c.westCountsEast)
            counted.push_back({east->id, 3});
        EXPECT_EQ(west->directions[1].counted, counted);
        // Each train is counted by the counting signal it drives towards.
        EXPECT_EQ(east->directions[3].counter, c.counters);
        EXPECT_EQ(west->directions[1].counter, c.counters);
    }
}

// What the walks read of the map is read again at each recomputation: a
// block read whole, then left unread for a number of recomputations (its
// signals only previewed), splits where a piece of its track was taken
// away meanwhile, however many recomputations lay between.
TEST_F(SignalsTest, EachRecomputationReadsTheTrackAnew) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(12, 5, 0);
    WorldMap& map = GetWorldMap();
    const std::vector<SignalLink> joined{{east->id, 3}};
    for (int idle = 0; idle < 300; ++idle) {
        map.SetTrackDirections(8, 5, 10);
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        ASSERT_EQ(west->directions[1].bounding, joined);
        west->preview = east->preview = 1;
        for (int i = 0; i < idle; ++i) {
            MarkSignalsDirty();
            RefreshSignalsIfDirty();
        }
        map.SetTrackDirections(8, 5, 0);
        west->preview = east->preview = 0;
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        ASSERT_TRUE(west->directions[1].bounding.empty()) << idle << " recomputations between";
    }
}

// A tile between two signals whose track is being built ends the block
// there; one being rebuilt still offers the ways it had before.
TEST_F(SignalsTest, ATrackUnderConstructionEndsTheBlockUnlessItHadWays) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(12, 5, 0);
    WorldMap& map = GetWorldMap();
    // Any saved type marks a way that stood before the build.
    constexpr uint32_t type = 1;
    struct Case {
        const char* what;
        bool building;
        uint32_t savedType;
        bool savedFlag;
        uint32_t savedWays;
        bool joined;
    };
    const Case cases[] = {
        {"as laid", false, 0, false, 0, true},
        {"being laid", true, 0, false, 0, false},
        {"being rebuilt with its ways", true, type, true, 10, true},
        {"being rebuilt without ways", true, type, true, 0, false},
    };
    for (const Case& c : cases) {
        map.SetRouteFlagA(1, 8, 5, c.building);
        map.SetSavedRouteType(1, 8, 5, c.savedType);
        map.SetRouteFlagB(1, 8, 5, c.savedFlag);
        map.SetSavedDirections(1, 8, 5, c.savedWays);
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        EXPECT_EQ(!west->directions[1].bounding.empty(), c.joined) << c.what;
        EXPECT_EQ(!east->directions[3].bounding.empty(), c.joined) << c.what;
    }
}

TEST_F(SignalsTest, SavedAndLoadedAsTheyWere) {
    CreateSignal(5, 5, 0);
    Signal* second = CreateSignal(10, 5, 1);
    second->preview = 1;
    CreateSignal(12, 5, 0);
    DeleteSignal(3);
    const std::vector<uint8_t> bytes = SavedSignalSection();

    DeleteAllSignals();
    ASSERT_TRUE(LoadSignalSection(bytes));
    EXPECT_EQ(SignalSlotCount(), 100u);
    ASSERT_NE(GetSignal(1), nullptr);
    ASSERT_NE(GetSignal(2), nullptr);
    EXPECT_EQ(GetSignal(3), nullptr);
    EXPECT_EQ(GetSignal(2)->x, 10u);
    EXPECT_EQ(GetSignal(2)->kind, 1);
    // A preview stays a preview, for its commit to make it real.
    EXPECT_EQ(GetSignal(2)->preview, 1);
    // The next signal takes the free slot 3.
    EXPECT_EQ(CreateSignal(14, 5, 0)->id, 3u);
    DeleteSignal(3);
    Map().SetRouteSignal(12, 5, 0);
    const std::vector<uint8_t> again = SavedSignalSection();
    ASSERT_TRUE(LoadSignalSection(again));
    EXPECT_EQ(SavedSignalSection(), again);
}

TEST_F(SignalsTest, DamagedSectionsLeaveTheSignalsAlone) {
    CreateSignal(5, 5, 0);
    CreateSignal(9, 5, 0);
    const std::vector<uint8_t> good = SavedSignalSection();
    DeleteSignal(2);

    // Cut anywhere inside the records: refused, nothing changed.
    for (size_t cut = good.size() - 8; cut > good.size() - 40; cut -= 7) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(LoadSignalSection(bytes)) << cut;
        EXPECT_NE(GetSignal(1), nullptr);
        EXPECT_EQ(GetSignal(2), nullptr);
    }

    // A record beyond the slot count, one slot's record twice, a record off
    // the map: the records do not match the section, which is refused.
    struct BadRecord {
        const char* what;
        size_t offset; // from the first record's id
        uint32_t value;
    };
    const BadRecord badRecords[] = {
        {"an id beyond the slots", 0, 500},
        {"the first id twice", 32, 1},
        {"off the map", 32 + 4, 9000},
    };
    std::vector<uint8_t> bytes;
    uint8_t* sig2 = nullptr;
    for (const BadRecord& c : badRecords) {
        SCOPED_TRACE(c.what);
        bytes = good;
        sig2 = FindChunk(bytes, ChunkTag("sig2"));
        ASSERT_NE(sig2, nullptr);
        plat::StoreLE32(sig2 + 8 + 4 + c.offset, c.value);
        EXPECT_FALSE(LoadSignalSection(bytes));
        EXPECT_NE(GetSignal(1), nullptr);
        EXPECT_EQ(GetSignal(2), nullptr);
    }

    // A slot count beyond any map is refused.
    bytes = good;
    uint8_t* sig1 = FindChunk(bytes, ChunkTag("sig1"));
    ASSERT_NE(sig1, nullptr);
    plat::StoreLE32(sig1 + 8 + 4, 0xFFFFFFF0u);
    EXPECT_FALSE(LoadSignalSection(bytes));
    EXPECT_NE(GetSignal(1), nullptr);
    EXPECT_EQ(GetSignal(2), nullptr);

    // A record shorter than 28 bytes is damage, not a record.
    bytes = good;
    sig2 = FindChunk(bytes, ChunkTag("sig2"));
    ASSERT_NE(sig2, nullptr);
    plat::StoreLE32(sig2 + 8, 20);
    EXPECT_FALSE(LoadSignalSection(bytes));
    EXPECT_NE(GetSignal(1), nullptr);
    EXPECT_EQ(GetSignal(2), nullptr);
}

// The blocks' state goes with the game: loading keeps the flags and
// counters the trains left (a fresh look at the track would find the block
// empty here), unless the state was saved while a change waited for the
// blocks to be recomputed, or its record is damaged.
TEST_F(SignalsTest, BlockStatesAreSavedWithTheGame) {
    Signal* west = CreateSignal(5, 5, 0);
    Signal* east = CreateSignal(12, 5, 0);
    RefreshSignalsIfDirty();
    ASSERT_TRUE(west->Reserve(2));
    const std::vector<uint8_t> reserved = SavedSignalSection();
    MarkSignalsDirty();
    const std::vector<uint8_t> pending = SavedSignalSection();
    std::vector<uint8_t> damaged = reserved;
    uint8_t* sig3 = FindChunk(damaged, ChunkTag("sig3"));
    ASSERT_NE(sig3, nullptr);
    plat::StoreLE32(sig3 + 8 + 4, 77);
    // Saved again straight after a load, before the blocks are recomputed.
    ASSERT_TRUE(LoadSignalSection(reserved));
    const std::vector<uint8_t> resaved = SavedSignalSection();

    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        bool kept;
    };
    const Case cases[] = {
        {"saved with the reservation", reserved, true},
        {"saved again before the loaded blocks were recomputed", resaved, true},
        {"saved while the blocks waited to be recomputed", pending, false},
        {"a state naming no signal", damaged, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadSignalSection(c.bytes)) << c.what;
        RefreshSignalsIfDirty();
        west = GetSignal(1);
        east = GetSignal(2);
        ASSERT_NE(west, nullptr);
        ASSERT_NE(east, nullptr);
        EXPECT_EQ(west->directions[1].bounding, (std::vector<SignalLink>{{east->id, 3}})) << c.what;
        EXPECT_EQ(IsSignalBlocked(west->id, 1), c.kept) << c.what;
        EXPECT_EQ(IsSignalBlocked(east->id, 3), c.kept) << c.what;
        EXPECT_EQ(east->directions[3].counter, c.kept ? 1 : 0) << c.what;
        // Kept once: a later change recomputes the blocks from the track.
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        EXPECT_FALSE(IsSignalBlocked(east->id, 3)) << c.what;
    }
}

TEST_F(SignalsTest, EmptySectionOfOlderGamesHoldsNoSignals) {
    CreateSignal(5, 5, 0);
    const std::vector<uint8_t> bytes = StoreSection([] {}, kSectionTag);
    ASSERT_TRUE(LoadSignalSection(bytes));
    EXPECT_EQ(SignalSlotCount(), 0u);
}

// A line down x = 20 from row 4 to row 40 with the shipped switch at
// (20, 10): its shared end faces north, its branch runs through (21, 11)
// and (21, 12) on down a spur to row 30. A signal on the line at (20, 15)
// and one on the spur at (21, 16): their blocks northwards overlap on the
// shared track, and neither ends at the other's signal.
class SwitchBlocksTest : public PieceTrackTest {
protected:
    void SetUp() override {
        PieceTrackTest::SetUp();
        LayLines({{{20, 4}, {20, 40}}, {{21, 12}, {21, 30}}});
        ASSERT_NE(CreateSpecialTrack(20, 10, 0, 0, 1, 0), nullptr);
        WorldSignals().railVehiclesOnTile = [this](uint32_t x, uint32_t y, std::vector<SignalVehicle>& out) {
            for (const auto& [at, v] : vehicles_)
                if (at == std::pair{x, y})
                    out.push_back(v);
        };
        line_ = CreateSignal(20, 15, 0);
        spur_ = CreateSignal(21, 16, 0);
    }

    std::vector<std::pair<std::pair<uint32_t, uint32_t>, SignalVehicle>> vehicles_;
    Signal* line_ = nullptr;
    Signal* spur_ = nullptr;
};

// A train found on the shared track heading south holds both blocks; it
// leaves through the line's signal: the spur's block is given up with the
// line's unless another train stands in it.
TEST_F(SwitchBlocksTest, LeavingOneOfTwoOverlappingBlocksFreesTheOtherWhenNoOneElseIsInIt) {
    constexpr uint32_t kTrain = 40, kOther = 41, kNorth = 0, kSouth = 2;
    struct Case {
        const char* what;
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, SignalVehicle>> others;
        bool spurFreed;
    };
    const Case cases[] = {
        {"no one else", {}, true},
        {"another train on the shared track", {{{20, 5}, {kOther, 4}}}, false},
        {"another train on the spur", {{{21, 14}, {kOther, 1}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vehicles_ = c.others;
        vehicles_.push_back({{20, 7}, {kTrain, 4}});
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        EXPECT_EQ(line_->directions[kNorth].overlapping, (std::vector<SignalLink>{{spur_->id, kNorth}}));
        EXPECT_EQ(spur_->directions[kNorth].overlapping, (std::vector<SignalLink>{{line_->id, kNorth}}));
        EXPECT_TRUE(line_->directions[kSouth].overlapping.empty()) << "the line's block beyond its signal";
        ASSERT_TRUE(IsSignalBlocked(line_->id, kNorth));
        ASSERT_TRUE(IsSignalBlocked(spur_->id, kNorth));
        // Its head on the tile before the line's signal, it passes it.
        vehicles_.back().first = {20, 14};
        ASSERT_TRUE(line_->Reserve(4));
        line_->Release(1);
        GiveUpVacatedBlocks(kTrain, {line_->id, kNorth}, {}, {line_->id, kSouth});
        EXPECT_FALSE(IsSignalBlocked(line_->id, kNorth));
        EXPECT_EQ(IsSignalBlocked(spur_->id, kNorth), !c.spurFreed);
        EXPECT_TRUE(IsSignalBlocked(line_->id, kSouth)) << "the block it entered";
    }
}

// A train let in northwards through either signal is on the shared track:
// no train is let in through the other signal until it has left, whichever
// of the two it came through.
TEST_F(SwitchBlocksTest, ATrainLetIntoOneOfTwoOverlappingBlocksHoldsTheOther) {
    constexpr uint32_t kTrain = 40, kNorth = 0, kSouth = 2, kNorthMask = 1;
    RefreshSignalsIfDirty();
    for (const auto& [first, second] : {std::pair{line_, spur_}, std::pair{spur_, line_}}) {
        SCOPED_TRACE(first == line_ ? "in by the line" : "in by the spur");
        ASSERT_TRUE(first->Reserve(kNorthMask));
        EXPECT_TRUE(IsSignalBlocked(second->id, kNorth));
        EXPECT_FALSE(second->Reserve(kNorthMask)) << "another train let in from the other branch";
        EXPECT_EQ(second->directions[kNorth].counter, 0) << "a refused reservation changes nothing";
        // It comes back south through the signal it came in by.
        ASSERT_TRUE(first->Reserve(4));
        first->Release(kNorthMask);
        GiveUpVacatedBlocks(kTrain, {first->id, kNorth}, {}, {first->id, kSouth});
        EXPECT_FALSE(IsSignalBlocked(first->id, kNorth));
        EXPECT_FALSE(IsSignalBlocked(second->id, kNorth));
        first->Release(4);
    }
    EXPECT_TRUE(spur_->Reserve(kNorthMask));
}

// A train waiting at a signal is held up by the train standing in the block
// ahead, or in one that shares track with it at the switch; never by
// itself.
TEST_F(SwitchBlocksTest, TheTrainInABlockIsFoundInItOrInTheBlockItSharesTrackWith) {
    constexpr uint32_t kWaiting = 40, kAhead = 41, kNorth = 0;
    struct Case {
        const char* what;
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, SignalVehicle>> standing;
        uint32_t found;
    };
    const Case cases[] = {
        {"no one", {}, 0},
        {"only the waiting train, on the signal's tile", {{{20, 15}, {kWaiting, 1}}}, 0},
        {"a train on the line's block", {{{20, 12}, {kAhead, 4}}}, kAhead},
        {"a train beyond the switch", {{{20, 5}, {kAhead, 1}}}, kAhead},
        {"a train on the spur, past the switch", {{{21, 14}, {kAhead, 1}}}, kAhead},
        {"a train beyond the signal, behind the waiting one", {{{20, 20}, {kAhead, 1}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vehicles_ = c.standing;
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        EXPECT_EQ(VehicleInBlock({line_->id, kNorth}, kWaiting), c.found);
    }
    EXPECT_EQ(VehicleInBlock({0, kNorth}, kWaiting), 0u) << "no signal";
    EXPECT_EQ(VehicleInBlock({line_->id, 7}, kWaiting), 0u) << "no direction";
}

TEST_F(SignalsTest, SignalsBelongToTheirWorld) {
    CreateSignal(5, 5, 0);
    World other;
    {
        WorldScope scope(other);
        EXPECT_EQ(GetSignal(1), nullptr);
        EXPECT_EQ(SignalSlotCount(), 0u);
    }
    EXPECT_NE(GetSignal(1), nullptr);
}

} // namespace

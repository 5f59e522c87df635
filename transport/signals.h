// Signals on track tiles and the blocks between them. A signal looks along
// the track in each of the four directions; the track a walk reaches before
// it meets the next signals is its block that way. Trains reserve a block
// when they enter and release it when they leave; all blocks are recomputed
// together, at most once per world update, after a signal or the track
// network changed. The registry of a world numbers its signals from 1 and
// is saved in the game's "SIGL" section ("sig1", "sig2").
#pragma once

#include "files/record_layout.h"
#include "platform/zeroed_memory.h"
#include "world/world.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class Game;

// A signal and the direction (0-3) in which it faces.
struct SignalLink {
    uint32_t id = 0;
    uint32_t direction = 0;
    friend bool operator==(const SignalLink&, const SignalLink&) = default;
};

// A signal's saved record (signals.cpp lays it out).
#define MD_SIGNAL_RECORD_FIELDS(F)                                                                           \
    F(uint32_t, id, 0)                                                                                       \
    F(uint32_t, x, 4)                                                                                        \
    F(uint32_t, y, 8)                                                                                        \
    /* Set while a placement or change is only previewed; such a signal                                      \
       takes no part in the blocks. */                                                                       \
    F(uint8_t, preview, 12)                                                                                  \
    F(int32_t, kind, 16)                                                                                     \
    F(int32_t, committedKind, 20)                                                                            \
    F(uint8_t, style, 24)                                                                                    \
    F(uint8_t, committedStyle, 25)

class Signal {
public:
    // An empty signal outside the registry (for loading).
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    struct Direction {
        // The signals at which the walk this way ended.
        std::vector<SignalLink> bounding;
        // The counting signals (kind 0) that the collecting walk met.
        std::vector<SignalLink> counted;
        // The blocks of other signals that share track with this one, where
        // ways part at a switch, though neither walk ends at the other's
        // signal: a train counted or holding here may hold those as well.
        std::vector<SignalLink> overlapping;
        // Vehicles seen while the blocks are recomputed.
        std::set<uint32_t> vehicles;
        uint8_t blocked = 0;
        // Vehicles in the block; never below 0.
        int32_t counter = 0;
    };

    MD_SIGNAL_RECORD_FIELDS(MD_RECORD_MEMBER)
    Direction directions[4];

    // Reserves the block ahead in a direction (mask 1, 2, 4 or 8) and holds
    // the blocks that overlap it: false, changing nothing, when it or one of
    // those is blocked or counted already.
    bool Reserve(uint32_t directionMask);
    // Whether Reserve would let a train in that way now.
    bool CanReserve(uint32_t directionMask) const;
    void Release(uint32_t directionMask);
    // A vehicle leaves the block of that direction.
    void LeaveBlock(uint32_t directionMask);
    // Makes a previewed placement real.
    void Commit();

private:
    friend Signal* CreateSignal(uint32_t x, uint32_t y, int32_t kind);
    Signal(uint32_t aX, uint32_t aY, int32_t aKind);
};

// Registers a new signal on (x, y), owned by the registry, and notes its id
// in the tile's route cell; the blocks are recomputed at the next refresh.
// The lowest free id is taken.
Signal* CreateSignal(uint32_t x, uint32_t y, int32_t kind);

// Who stands on a tile, for counting the vehicles in a block: each rail
// vehicle's id and the direction mask it is heading in. A vehicle on a
// signal's tile counts only in the block it heads into. Heading 0: one that
// has none yet (just placed, its trail on one tile), which counts in every
// block of its tile.
struct SignalVehicle {
    uint32_t id = 0;
    uint32_t heading = 0;
};

// The signals of a world.
struct SignalRegistry : WorldAttachment {
    std::vector<std::unique_ptr<Signal>> slots;
    bool dirty = false;
    // How many times a refresh found the blocks marked changed and
    // recomputed them (for the game's dump; not saved).
    uint32_t refreshes = 0;
    // The blocks' state a loaded game saved, by signal id: the next
    // recomputation finds the blocks' links and keeps these flags and
    // counters, so that the game goes on as it would have unsaved.
    struct SavedBlockState {
        uint32_t id = 0;
        uint8_t blocked[4] = {};
        int32_t counter[4] = {};
    };
    std::vector<SavedBlockState> loadedBlockStates;
    // Fills the rail vehicles standing on a tile. Empty: none.
    std::function<void(uint32_t x, uint32_t y, std::vector<SignalVehicle>& out)> railVehiclesOnTile;
    // The same for the trains below the ground in a track tunnel's tile,
    // which the tile's own track does not carry.
    std::function<void(uint32_t x, uint32_t y, std::vector<SignalVehicle>& out)> railVehiclesInTunnel;

    // Scratch of the block walks per tile. What a recomputation's walks
    // read of the tile, tagged with the recomputation's number (1-15, then
    // all are cleared), with the directions the current walk reached it in;
    // one word, so that a recomputation's walks touch 4 bytes a tile. Both
    // tables take their memory as walks reach a tile: the walks read the
    // tiles of the track only.
    plat::ZeroedArray<uint32_t> tileFacts;
    uint32_t factsRound = 0;
    // A walk's stamp with the directions it reached the tile in, for walks
    // outside a recomputation; a recomputation's pairing of blocks also
    // uses it.
    plat::ZeroedArray<uint32_t> tileVisits;
    uint32_t stamp = 0;
    // Per slot while blocks are recomputed: 0 no signal or a preview, else
    // 1 + the kind (0, 1, 2 for any other).
    std::vector<uint8_t> slotKinds;
};

SignalRegistry& WorldSignals(World& world = CurrentWorld());

// The signal with the id, null for 0, an id beyond the registry or a free slot.
Signal* GetSignal(uint32_t id);
Signal* GetSignal(World& world, uint32_t id);
// Destroys the signal and frees its slot; the tile's route cell forgets it
// when it still names it.
void DeleteSignal(uint32_t id);
// Destroys every signal and frees the registry.
void DeleteAllSignals();
void DeleteAllSignals(World& world);
// Frees the registry's storage without destroying signals (after a reset
// emptied it).
void ClearSignals();
uint32_t SignalSlotCount();
// Whether a direction (0-3) of the signal is blocked or counted; false for
// an id that names no signal.
bool IsSignalBlocked(uint32_t id, uint32_t direction);
bool IsSignalBlocked(World& world, uint32_t id, uint32_t direction);
void MarkSignalsDirty();
void MarkSignalsDirty(World& world);
// Recomputes every block when a signal or the track changed since.
void RefreshSignalsIfDirty();
// How many refreshes of the current world recomputed the blocks.
uint32_t SignalRefreshCount();
uint32_t SignalRefreshCount(World& world);
// Recomputes every block now.
void RecomputeSignalBlocks();
// After the vehicle left the block `left` (a signal and direction) for the
// block `entered` (id 0: none), gives up the blocks that overlap the one
// left, and `earlier` (id 0: none), when they are held but no other
// vehicle stands in them: no signal the vehicle passes bounds them, so no
// other release reaches them. The block entered, and those sharing track
// with it, stay as they are.
void GiveUpVacatedBlocks(uint32_t vehicle, SignalLink left, SignalLink earlier, SignalLink entered);
// The tiles of a block (a signal and direction) in (y, x) order: those its
// walk goes over, not the signals' tiles that end it.
std::vector<std::pair<uint32_t, uint32_t>> SignalBlockTiles(SignalLink block);
// The first vehicle other than `except` found standing in a block, or in
// one that shares track with it at a switch; 0 for none.
uint32_t VehicleInBlock(SignalLink block, uint32_t except);
// Holds the blocks that (x, y) lies in, those no one holds yet: for a
// vehicle set down there.
void HoldBlocksAround(uint32_t x, uint32_t y);
// Gives up the blocks that (x, y) lies in that are held but where no
// vehicle other than `vehicle` stands: for a vehicle taken off the line
// there, which may have been counted in them.
void GiveUpBlocksAround(uint32_t x, uint32_t y, uint32_t vehicle);
// Whether the game clock's year is 1950 or later.
bool YearAtLeast1950();
bool YearAtLeast1950(const World& world);

// The "SIGL" section on the current chunk stream: "sig1" (the registry's
// slot count), "sig2" (a 28-byte record per signal), "sig3" (the blocks'
// state per signal; left out while the blocks wait to be recomputed or no
// signal stands) and the end chunk.
// Loading builds the registry apart and takes it over only when the
// section is whole; a damaged one leaves the signals as they were and
// answers false. An empty section (older games) holds no signals.
bool SerializeSignals();

// Installs the signals' hooks into the world and the section into the game.
void InstallSignals(Game& game);

// The construction undo stack: every piece the player lays through a
// construction dialog is built at once as a provisional piece and recorded
// here. Undo removes the newest piece, Okay commits them all (oldest first),
// and the autosave takes them out of the world around its save. Computer
// players plan a route on an instance of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Game;
class GameCommand;
class WaypointList;

inline constexpr uint32_t kNoTile = 0xFFFFFFFFu;

// What a record builds.
enum class ConstructionKind : uint32_t {
    RouteStretch = 0,
    SpecialTrack = 1,
    Station = 2,
    WaterTower = 3,
    Signal = 4,
    SquareBuilding = 5,
};

// One piece on the stack, copied by value.
struct ConstructionSlots {
    uint32_t x = kNoTile, y = kNoTile;
    // The end tile of a route stretch.
    uint32_t x2 = kNoTile, y2 = kNoTile;
    // Up to four end tiles; for a straight stretch pair 0 is the lower
    // corner, pair 1 the higher one.
    uint32_t endX[4] = {kNoTile, kNoTile, kNoTile, kNoTile};
    uint32_t endY[4] = {kNoTile, kNoTile, kNoTile, kNoTile};
    uint32_t linkCount = 0;
    // The tile just outside each end, and the direction bit that track there
    // needs to lead into the end.
    uint32_t beyondX[4] = {kNoTile, kNoTile, kNoTile, kNoTile};
    uint32_t beyondY[4] = {kNoTile, kNoTile, kNoTile, kNoTile};
    uint8_t endDirection[4] = {0, 0, 0, 0};
    // Rotation of a station or special track; the tool byte of a square
    // building; the first byte of a signal's data word.
    uint8_t byteA = 0;
    // Route builder row of a stretch or special track; the kind of a square
    // building; 255 for a station.
    uint8_t byteB = 0;
    // Station row, special track row, or 65535 for a square building.
    uint16_t type = 0;
    // A signal's data word (its first byte is byteA).
    uint32_t signalData = 0;
    uint64_t stepCost = 0;
    // This piece and every older one on the stack.
    uint64_t runningTotal = 0;
    uint32_t index = kNoTile;
    uint32_t neighbour[4] = {kNoTile, kNoTile, kNoTile, kNoTile};
    // 1 where the end meets the player's existing track.
    uint8_t networkLink[4] = {0, 0, 0, 0};
    ConstructionKind kind = ConstructionKind::RouteStretch;
    // The company that builds the piece; the commands of the piece carry it.
    uint8_t player = 0;
    // 1 when the piece stands in the world as a provisional build; 0 for a
    // planned conversion of existing track, which only its commit builds:
    // taking it back or saving around it leaves the world alone.
    uint8_t laid = 1;

    // Clears the tiles, links and costs.
    void Reset() { *this = ConstructionSlots(); }
};

// What the validity check asks of the world about the pending track.
class PendingTrackWorld {
public:
    virtual ~PendingTrackWorld() = default;
    // Track directions at a tile (0 when there is none or off the map).
    virtual uint32_t TrackDirections(uint32_t x, uint32_t y) const = 0;
    // The route builder row of the track at a tile.
    virtual uint32_t TrackRow(uint32_t x, uint32_t y) const = 0;
    virtual bool TrackOwnedBy(uint32_t x, uint32_t y, uint8_t player) const = 0;
    // Route type (1 track, 2 road) and crossing flag of a route builder row.
    virtual int32_t RouteTypeOf(uint32_t row) const = 0;
    virtual bool CanCrossTrack(uint32_t row) const = 0;
    // The row of the pieces a stretch of the row ends in: a bridge's or
    // tunnel's ramp row, which is what meets the track beyond it.
    virtual uint32_t EndRow(uint32_t row) const { return row; }
    // Whether the player's own track lay at a tile before any pending piece
    // was laid there: a piece laid over it (a span retyped in place, a
    // branch from a line's tile) joins it there.
    virtual bool OwnTrackBefore(uint32_t x, uint32_t y, uint8_t player) const = 0;
    // Whether the player already owns track anywhere.
    virtual bool PlayerOwnsTrack(uint8_t player) const = 0;
    // The player's finished stations that serve track.
    virtual uint32_t CountRailStations(uint8_t player) const = 0;
    // A rail station record: whether its third end carries track, and
    // whether a tile along its platform line holds the player's track.
    virtual bool StationHasTrackAtEnd(const ConstructionSlots& station) const = 0;
    virtual bool StationTouchesOwnTrack(const ConstructionSlots& station) const = 0;
    // A route stretch record: whether it is a bridge or tunnel with a
    // station at one of its end pieces, where the span cannot be built.
    virtual bool SpanEndAtStation(const ConstructionSlots&) const { return false; }
};

// The world's answers for the running game.
const PendingTrackWorld& GamePendingTrackWorld();

class ConstructionUndo {
public:
    // Hands a command to a game; without one nothing is posted.
    using Poster = std::function<void(const GameCommand&)>;
    // Finds the station built by a station record (its id), or -1.
    using StationFinder = std::function<int64_t(const ConstructionSlots&)>;

    explicit ConstructionUndo(Poster poster = {});

    // Appends a copy with its running total and index set.
    void Push(ConstructionSlots record);
    bool IsEmpty() const { return records_.empty(); }
    size_t Count() const { return records_.size(); }
    const ConstructionSlots& Back() const { return records_.back(); }
    const std::vector<ConstructionSlots>& Records() const { return records_; }
    // The newest running total, 0 when empty.
    uint64_t PendingCost() const { return records_.empty() ? 0 : records_.back().runningTotal; }

    // Undoes (commit false) the newest or commits (commit true) the oldest
    // n records; a commit ends with the route cache refresh.
    void Unwind(size_t n, bool commit);
    void UndoAll() { Unwind(records_.size(), false); }
    void CommitAll() { Unwind(records_.size(), true); }
    // The player's Undo: the newest record undone, then the others' builds
    // posted again, since undoing a piece may take a shared cell from them.
    void UndoNewest() {
        Unwind(1, false);
        ReapplyAll();
    }
    // Posts every record's provisional build again, oldest first.
    void ReapplyAll();
    // Takes every record's construction out of the world, newest first,
    // keeping the records (ReapplyAll puts them back).
    void RevertForSave();
    // Plans, without building anything, the conversion of the existing
    // track along a route to the route builder row: straight stretches
    // between the route's corners and its special track pieces, each piece
    // itself, and each bridge or tunnel the route runs through, built anew
    // in the span row the target way chooses (from end piece to end piece).
    // Nothing is added when the route has fewer than two points or starts
    // on track of the row. False, with nothing added, when the route cannot
    // be converted: a leg that is not straight, a tile without track or with
    // track the row may not replace, or a bridge or tunnel for which the
    // row has no span row or whose ends the row may not replace.
    bool AddTrackConversion(const WaypointList& route, uint8_t row);
    // Why pending track may not be committed, for the player.
    enum class Refusal : uint8_t {
        None,
        // Some new piece does not reach the company's track or stations.
        NotJoined,
        // The company's first pieces are not joined to each other.
        Apart,
        // A new station stands where the company has built no track.
        StationWithoutTrack,
        // A new bridge or tunnel ends at a station: its commit would fail.
        SpanEndAtStation,
    };
    // Sets Valid: whether the pending track may be committed.
    void CheckPending(const PendingTrackWorld& world);
    bool Valid() const { return valid_ != 0; }
    // The reason of the last check that refused; None while valid.
    Refusal LastRefusal() const { return refusal_; }
    // The route builder row of the span that SpanEndAtStation names.
    uint32_t RefusedRow() const { return refusedRow_; }

    // Raised when the pending construction changed; the track dialog then
    // checks the stack again.
    uint8_t dirty = 0;
    // The emptiness the other-construction dialog last showed.
    uint8_t emptyMemory = 0;

    // The company whose pieces this stack builds. Unset, the local player at
    // the time of the push.
    void SetPlayerId(uint8_t player) { player_ = player; }
    uint8_t PlayerId() const;

    void SetPoster(Poster poster) { poster_ = std::move(poster); }
    void SetStationFinder(StationFinder finder) { stationFinder_ = std::move(finder); }

private:
    void Post(const GameCommand& command) const;
    void PostBuild(const ConstructionSlots& record, uint32_t flag) const;
    void PostRemoval(const ConstructionSlots& record) const;

    std::vector<ConstructionSlots> records_;
    // One mark per record index; grows with the stack.
    std::vector<bool> marks_;
    uint8_t valid_ = 0;
    Refusal refusal_ = Refusal::None;
    uint32_t refusedRow_ = 0;
    int32_t player_ = -1;
    Poster poster_;
    StationFinder stationFinder_;
};

// The command that lays a record's piece for its player: tentatively with
// flag 1, for good with 0 (at the record's step cost where the command
// carries a price).
std::unique_ptr<GameCommand> BuildCommandOf(const ConstructionSlots& record, uint32_t flag);

// A route stretch record from start to end of a route builder row, with
// its ends, beyond tiles and directions for a straight stretch.
ConstructionSlots MakeRouteStretchRecord(uint32_t x, uint32_t y, uint32_t x2, uint32_t y2, uint8_t row,
                                         uint64_t cost);

// Lets the game's computer companies convert their lines' track through an
// undo stack of their own: planned, then committed when the money covers
// it, taken back otherwise. The game's assembly installs it.
void InstallComputerTrackConversion(Game& game);

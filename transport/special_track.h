// Switches and crossings: prefabricated track pieces over a small rectangle
// of tiles, shaped by a SpecialTracks row and turned by 0-3 quarter turns.
// While a piece stands its tiles are building cells of the piece, which
// answers the track questions there; it keeps what the track layer held
// under it (signals included) and puts that back when it is removed. The
// kept grid is saved in an extra chunk ("spt3") so that a loaded game can
// still restore the track; a file without it restores nothing.
#pragma once

#include "files/record_layout.h"
#include "world/special_track.h"
#include "world/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>

class WaypointList;

// A piece's footprint is never larger than this many tiles a side.
inline constexpr uint32_t kSpecialTrackMaxSide = 6;
// Path point indexes are 8-bit with 255 meaning none.
inline constexpr uint32_t kSpecialTrackMaxPathPoints = 254;

// The area code of a footprint cell of a piece type turned by rotation: 0
// not covered, 1 a switch cell, 2 a track cell; -1 outside the table.
int32_t SpecialTrackAreaCode(int32_t lx, int32_t ly, int32_t type, int32_t rotation);
// The direction mask of a footprint cell of a turned piece, 0 none.
uint32_t SpecialTrackDirections(int32_t lx, int32_t ly, int32_t type, int32_t rotation);
// The ways over a footprint cell of a turned piece: each a direction mask
// of the two sides a train passes between. The type's CrossingDirections
// give a cell's ways, one mask a hexadecimal digit (0xC3A5: up-down,
// left-right, up-right and down-left, as on a double slip); the cell's
// Directions are one more way when they are two sides no given way joins
// (the straight line of a three-way switch), or else the two sides they
// hold beyond the given ways (the other line of a crossing). A cell
// without such ways (0 there) gives none: its ways follow from its
// directions and the path.
// Returns the number of ways written, at most four.
uint32_t SpecialTrackWays(int32_t lx, int32_t ly, int32_t type, int32_t rotation, uint32_t (&ways)[4]);
// The footprint of a type turned by rotation; false when the type has no
// row, an empty area table, a side over kSpecialTrackMaxSide, or more path
// points than kSpecialTrackMaxPathPoints (such data is refused).
bool SpecialTrackFootprint(int32_t type, int32_t rotation, uint32_t& width, uint32_t& height);

// The piece's saved record and a cell entry's (special_track.cpp lays them
// out).
#define MD_SPECIAL_TRACK_PIECE_FIELDS(F)                                                                     \
    F(uint8_t, type_, 0)                                                                                     \
    F(uint8_t, rotation_, 1)                                                                                 \
    F(uint32_t, state_, 4, 1u << 9)                                                                          \
    F(int32_t, switchWord_, 8, -1)
#define MD_SPECIAL_TRACK_CELL_ENTRY_FIELDS(F)                                                                \
    F(Slots, slot, 0)                                                                                        \
    F(uint16_t, nodeId, 8)                                                                                   \
    F(uint8_t, pathIndex, 10, 255)

class SpecialTrack final : public SpecialTrackBase {
public:
    struct CellEntry {
        using Slots = std::array<uint32_t, 2>;

        MD_SPECIAL_TRACK_CELL_ENTRY_FIELDS(MD_RECORD_MEMBER)
    };

    SpecialTrack() = default;

    // Stores the fields, captures the track layer under the footprint and
    // makes the covered tiles building cells of the piece. False, placing
    // nothing, for a shape SpecialTrackFootprint refuses, a rotation over 3
    // or a footprint leaving the map.
    bool PlacePiece(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType);
    // Gives the tiles back and rewrites the captured track layer and
    // signals; the object itself stays for the caller to delete.
    void RestoreCaptured();

    int32_t GetType() const override { return type_; }
    int32_t GetRouteType() const override { return int32_t(state_ >> 9); }
    void SetRouteType(uint32_t routeType) { SetState((state_ & 0x1FF) | (routeType << 9)); }
    uint8_t GetRotation() const { return rotation_; }
    int32_t GetCount() const { return int8_t(state_ & 0xFF); }
    void DecrementCount();
    // On: the number of path points; off: 0.
    void SetCount(bool on);
    bool GetPositionFlag() const { return (state_ & 0x100) != 0; }
    void SetPositionFlag(bool on) { SetState(on ? state_ | 0x100 : state_ & ~0x100u); }
    bool IsSwitch() const;
    // Has the owner's workers lay the piece: one construction step per
    // point of its path, each counting the piece's count down by one. The
    // track captured under the piece is kept, so that the piece still puts
    // it back when it is removed and a switch offers it meanwhile. A piece
    // whose steps are still queued is not queued again: its count becomes
    // the number of those steps.
    void QueueConstruction();
    // Notes the footprint's tiles for the route graphs: what the piece
    // offers a train there changed.
    void NoteNetworkTiles() const;
    // Whether the tile lies in the piece's footprint.
    bool InFootprint(int32_t x, int32_t y) const {
        uint32_t lx = 0, ly = 0;
        return Local(x, y, lx, ly);
    }
    uint32_t GetStateWord() const { return state_; }
    // The switch word keeps the route type the piece was last committed
    // with (bought), -1 for a preview never committed: a cancelled preview
    // over the piece gives that route type back.
    int32_t GetSwitchWord() const { return switchWord_; }
    void SetSwitchWord(int32_t committedRouteType) {
        if (switchWord_ != committedRouteType)
            NoteNetworkTiles();
        switchWord_ = committedRouteType;
    }
    // The route type the piece was bought with, -1 for a preview: a piece
    // placed finished without a switch word (laid by the route builder or
    // kept by an older game) counts as bought with the one it carries.
    int32_t CommittedRouteType() const {
        return switchWord_ >= 0 && switchWord_ <= 0x7FFFFF ? switchWord_
               : GetPositionFlag()                         ? -1
                                                           : GetRouteType();
    }

    // Whether GetNodeId answers what SetNodeId stored: a switch, unless it
    // is being built with its ways unset.
    bool HoldsNodeIds() const { return IsSwitch() && !(GetPositionFlag() && switchWord_ == -1); }
    uint32_t GetNodeId(int32_t x, int32_t y) const override;
    void SetNodeId(int32_t x, int32_t y, uint32_t value) override;
    uint32_t GetCellSlot(int32_t x, int32_t y, uint32_t i, uint32_t mask) const override;
    void SetCellSlot(int32_t x, int32_t y, uint32_t i, uint32_t value, uint32_t mask) override;
    int32_t GetPathIndexAt(int32_t x, int32_t y) const;
    bool CoversTile(int32_t x, int32_t y) const;
    bool IsSwitchTile(int32_t x, int32_t y) const;
    // The turned direction mask of a tile, 0 outside.
    uint32_t GetDirectionsAt(int32_t x, int32_t y) const;
    uint32_t GetUsableDirections(int32_t x, int32_t y) const;
    // The directions a train may take from a tile of the piece: on the
    // finished piece the tile's turned mask and the steps to the path
    // points before and after its own; while it is being built, for a
    // switch the track captured under the tile, for a crossing none. None
    // outside.
    uint32_t GetRouteMask(int32_t x, int32_t y) const;
    // On the tile of a switch where its two ways part, the index (0-3) of
    // the side both ways share; 4 anywhere else.
    uint32_t GetSharedSide(int32_t x, int32_t y) const;
    // The sides (a direction mask) by which a train that enters the tile
    // through side `side` (0-3) may leave it; 0 outside or where it cannot
    // enter. See SpecialTrackWays for the ways over a tile.
    uint32_t ExitsFrom(int32_t x, int32_t y, uint32_t side) const;
    // Whether every side of the tile leads on by one way at most, so that a
    // train passes it without a choice (a crossing, two curves).
    bool OneExitPerSide(int32_t x, int32_t y) const;
    // The ways the finished piece gives the tile (SpecialTrackWays); none
    // while it is being built.
    uint32_t WaysAt(int32_t x, int32_t y, uint32_t (&ways)[4]) const;
    // The track layer word captured under a tile (0 outside or none).
    uint32_t CapturedWord(int32_t x, int32_t y) const;
    const std::map<uint32_t, CellEntry>& Entries() const { return entries_; }

    void Serialize() override;
    void GetInfoText(std::string& out) const override;

private:
    // Sets the state word, noting the tiles when it changes.
    void SetState(uint32_t state) {
        if (state != state_)
            NoteNetworkTiles();
        state_ = state;
    }
    // The saved records' field tables (special_track.cpp).
    friend struct SpecialTrackRecordFields;
    // The local cell of a tile, false outside the footprint.
    bool Local(int32_t x, int32_t y, uint32_t& lx, uint32_t& ly) const;
    const CellEntry* EntryAt(int32_t x, int32_t y) const;
    uint32_t FinishedRouteMask(int32_t x, int32_t y) const;
    // The local cell of a point of the type's path table.
    bool TableToLocal(int32_t a, int32_t b, int32_t& lx, int32_t& ly) const;
    void Capture();
    void SerializePieceChunks();

    MD_SPECIAL_TRACK_PIECE_FIELDS(MD_RECORD_MEMBER)
    std::map<uint32_t, CellEntry> entries_;
    // The captured track layer per local tile, and the full kind of the
    // signal that stood there.
    uint32_t captured_[kSpecialTrackMaxSide][kSpecialTrackMaxSide] = {};
    int32_t capturedKind_[kSpecialTrackMaxSide][kSpecialTrackMaxSide] = {};
};

// The graphic set whose pictures give the footprint by which a piece is
// found on the map.
inline constexpr int32_t kSpecialTrackFindGraphicSet = 1;

// Pictures of the pieces, installed by the presentation. Empty: no
// pictures, every footprint comes from the SpecialTracks table.
struct SpecialTrackHooks {
    // The footprint in tiles of a type's picture turned by the rotation in a
    // graphic set; false when the set has no such picture.
    std::function<bool(int32_t type, int32_t rotation, int32_t graphicSet, uint32_t& width, uint32_t& height)>
        pictureFootprint;
    // The tiles of a piece, (x, y) its origin, are to be drawn anew. Empty:
    // nothing to tell.
    std::function<void(int32_t x, int32_t y, uint32_t width, uint32_t height)> redrawTiles;
};
SpecialTrackHooks& GetSpecialTrackHooks();
SpecialTrackHooks& GetSpecialTrackHooks(World& world);

// The footprint by which a piece of the type and rotation is found: its
// picture's in the graphic set, or, without a picture, the table's
// (SpecialTrackFootprint); never over kSpecialTrackMaxSide a side.
bool SpecialTrackFindFootprint(int32_t type, int32_t rotation, int32_t graphicSet, uint32_t& width,
                               uint32_t& height);

// A new piece of the owner at (x, y); null when the shape or place is
// refused (nothing changes then).
SpecialTrack* CreateSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType,
                                 int32_t owner);
// Restores what lay under the piece and deletes it.
void RemoveSpecialTrack(SpecialTrack* piece);
// The piece of that rotation and type whose origin is (x, y), found through
// the covered cells of its find footprint (graphic set 1); with owner >= 0
// only one of that owner.
SpecialTrack* FindSpecialTrackPiece(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t owner = -1);
// The piece of that rotation, type and route type whose origin is (x, y),
// found through the covered cells of its footprint in the graphic set the
// route type draws its pieces from (SpecialTrackGfxIndex).
SpecialTrack* FindSpecialTrackOfRouteType(int32_t x, int32_t y, uint8_t rotation, uint8_t type,
                                          uint32_t routeType);
// Finds the piece as FindSpecialTrackOfRouteType does and has its tiles
// drawn anew; false when there is no such piece.
bool RedrawSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType);

// What the vehicles of a world are told of its pieces.
struct SpecialTrackWorld : WorldAttachment {
    // After a piece was taken away, so that the trains that stood on it
    // hold the track put back in its place. Empty: nobody holds lanes.
    std::function<void()> pieceRemoved;
};
SpecialTrackWorld& WorldSpecialTracks(World& world = CurrentWorld());

// Registers the piece class with the object factory.
void InstallSpecialTracks();

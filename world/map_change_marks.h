// What changed on the tile map since its readers last looked: the network
// change marks with the tiles they noted, which the route graphs update
// from, and the blocks whose buildings changed, which the stations' town
// links are derived from. A part of the map beside its grid (see
// map_grid.h).
#pragma once

#include "world/map_grid.h"
#include "world/world_cell.h"

#include <cstdint>
#include <vector>

class MapChangeMarks {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // A mark without tiles says that anything may have changed; the route
    // graphs then rebuild over the whole map. A mark "at the noted tiles"
    // says that every change went through the cell setters, which note the
    // tiles they change, so that the graphs update only there.
    bool RoadNetworkChanged() const { return flags_[0] != 0; }
    void MarkRoadNetworkChanged() {
        flags_[0] = 1;
        networkTiles_[0].whole = true;
    }
    void MarkRoadNetworkChangedAtNotedTiles() { flags_[0] = 1; }
    void ClearRoadNetworkChanged() { flags_[0] = 0; }
    bool TrackNetworkChanged() const { return flags_[1] != 0; }
    void MarkTrackNetworkChanged();
    void MarkTrackNetworkChangedAtNotedTiles();
    void ClearTrackNetworkChanged() { flags_[1] = 0; }
    // The tiles whose route cells changed since the mode's (0 road, 1
    // track) route graph last read them, as map indexes (y * width + x), in
    // the order noted, repeats included, until a long log is sorted and
    // drops its repeats; whole when the change is not known tile by tile (a
    // tile-less mark, a new or loaded map, too many distinct tiles).
    // Clearing a flag keeps them (a preview takes its mark back, not the
    // changes it noted); the graph forgets them once it has read them.
    struct NetworkTiles {
        std::vector<uint32_t> tiles;
        bool whole = false;
        // How often the long log was sorted: a reader that remembers how
        // many tiles it had read finds the tiles noted since at the end
        // only while this count stands.
        uint32_t sorts = 0;
    };
    const NetworkTiles& NetworkChangedTiles(uint32_t mode) const { return networkTiles_[mode & 1]; }
    void ForgetNetworkChangedTiles(uint32_t mode) { networkTiles_[mode & 1] = {}; }
    // Notes a route cell's change for both modes; a cell outside the grid
    // is ignored.
    void NoteNetworkCell(const WorldCell& cell);
    // The same for the road graph only: a change the track graph reads
    // nothing of (a road's on a tile without track), so that a town's
    // growing roads do not fill the track graph's log while nothing asks
    // for a train's route.
    void NoteRoadNetworkCell(const WorldCell& cell);
    // Notes the tiles of the inclusive rectangle, clipped to the map, for
    // both modes: a change outside the route cells (a station's connections,
    // a tunnel or bridge, a special track) whose tiles are known.
    void NoteNetworkRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    // The same for a cell of the grid and its four neighbours (a station
    // tile connects the ways beside it); a cell outside the grid is ignored.
    void NoteNetworkCellAround(const WorldCell& cell);
    bool WaterNetworkChanged() const { return flags_[2] != 0; }
    void ClearWaterNetworkChanged() { flags_[2] = 0; }
    // Counts the changes of which tiles are water-route cells (a cell
    // turned into one or out of one, the grid sized or loaded): what is
    // derived from them is current while the count stands. Not saved.
    uint64_t WaterCellChanges() const { return waterCellChanges_; }
    void NoteWaterCellChange() { ++waterCellChanges_; }

    // Where a tile's building changed (a footprint placed, cleared or given
    // another building), in blocks of 16 x 16 tiles: the town links of the
    // stations around are derived from the buildings there. Until the first
    // clearing after the grid was sized, every block counts as changed.
    void NoteFootprintCell(const WorldCell& cell);
    // Whether a tile of the inclusive rectangle, clipped to the map, lies in
    // a block changed since the last clearing.
    bool FootprintChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearFootprintChanges();
    // The same blocks, kept apart, for what tells which station a tile
    // belongs to: a tile's building, kind, way or ground changed. The links
    // of the stations to their neighbours, factories and halls are walked
    // again only around them. Cleared on their own.
    void NoteStationCell(const WorldCell& cell);
    bool StationCellsChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearStationCellChanges();

protected:
    friend class MapCellKeeper;

    // Every change unknown: both graphs read the whole map, every block
    // counts as changed.
    void ForgetNotedChanges() {
        for (NetworkTiles& log : networkTiles_)
            log = {{}, true};
        footprintBlocks_.clear();
        NoteWaterCellChange();
    }

    uint8_t flags_[4] = {0, 0, 0, 0};
    NetworkTiles networkTiles_[2];
    uint64_t waterCellChanges_ = 0;
    // Whether a block of the byte's bits changed in it since its clearing.
    bool BlocksChangedIn(uint8_t bit, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearBlockChanges(uint8_t bit);
    void NoteBlockCell(const WorldCell& cell, uint8_t bits);

    // The changed blocks, a byte each: bit 0 NoteFootprintCell's, bit 1
    // NoteStationCell's (a footprint sets both). Empty: every block changed.
    std::vector<uint8_t> footprintBlocks_;

    MD_MAP_PART(MapChangeMarks);
};

// The parts' accessors are defined with the map.
#include "world/world_map.h"

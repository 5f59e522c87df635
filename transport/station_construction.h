// Building, previewing and removing stations and adding their extensions:
// the placement rules per transport mode, the writing of a station into the
// map cells, and the execution of the station commands with their prices,
// clearing costs and bookings.
#pragma once

#include "transport/station.h"

#include <cstdint>
#include <functional>
#include <vector>

class Game;
class MapRouteLayers;
class MapRouteObjects;
class World;
struct UiState;

// Money accounts of the construction commands.
inline constexpr int32_t kAccountDemolition = 4;
inline constexpr int32_t kAccountStations = 5;
// The player's statistics counter of stations.
inline constexpr uint32_t kStationCounter = 7;

// What building a new station of the kind books besides the clearing of
// its site, unless its command names a price: the table's price of the
// kind's newest graphic set.
int64_t NewStationPrice(World& world, int32_t kind);
// Whether a station of the kind may stand at (x, y) with the rotation bit
// for the player; clearingCost is what clearing its place costs.
bool CanPlaceStation(int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player,
                     int32_t& clearingCost);
bool CanPlaceStation(World& world, int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player,
                     int32_t& clearingCost);

// Writes the station into the map cells: road, track, water-route or
// airfield cells naming the station. Returns the demolition cost of what
// had to be cleared.
int32_t UpdateMapTiles(Station& station);
// After a change of the game's rules: when the difficulty switch came on,
// every rail station written into the map cells again.
void RewriteRailStationsUnderSwitch(Game& game, const UiState& before);
// The road pieces that a road station of the kind built at (x, y) with the
// rotation bit lays on the map, in the order UpdateMapTiles lays them (a
// later piece on a tile takes the place of an earlier one's directions):
// its way areas, its points, and its entrance across the station's
// direction where nothing else lays a road and the map holds none. Tiles
// off the map are left out; other modes lay none.
std::vector<LayoutTile> RoadStationPieces(int32_t kind, uint32_t rotation, int32_t x, int32_t y);
std::vector<LayoutTile> RoadStationPieces(const MapRouteLayers& map, int32_t kind, uint32_t rotation,
                                          int32_t x, int32_t y);
// The directions in which a road station's lane runs from (x, y) on to
// another of its tiles: those of the pieces on the tile that lead to a
// neighbouring tile a piece also covers. The map keeps only the last
// piece's directions on a tile, and a stop's ends point outward alone (its
// lane's tiles would not meet); the drawing joins them by these.
uint8_t RoadStationLaneJoins(const std::vector<LayoutTile>& pieces, int32_t x, int32_t y);
// The road type a tile carries once a road station's piece is laid on it.
uint32_t RoadStationPieceType(int32_t x, int32_t y);
uint32_t RoadStationPieceType(const MapRouteObjects& map, int32_t x, int32_t y);

// Gives every road station's neighbouring roads their direction into it
// where the station's tiles lead onto them, as building the station does:
// a loaded game may hold stations beside roads that only lead past them.
void JoinRoadStationsToRoads();
// The same for the road stations on the four tiles beside (x, y), after a
// road was laid there: a road built up to a stop's end leads into it.
// Answers whether a road changed.
bool JoinRoadStationsBeside(int32_t x, int32_t y);

// Takes the station off the map: the cells that name it are made plain
// again and the station object is deleted. Water stations redo the
// open-water marking. With withEffect, a built station (not a preview)
// goes up in the demolition animation, tile after tile 10 ms apart.
void RemoveStation(ObjectHandle stationId, bool withEffect);
void RemoveStation(World& world, ObjectHandle stationId, bool withEffect);

// The rectangle of a kind placed at (x, y) with a rotation bit (its whole
// size turned).
bool StationRect(int32_t kind, uint32_t rotation, int32_t x, int32_t y, LayoutRect& out);
// The tiles a station of the kind placed at (x, y) with a rotation bit
// would cover, as its catchment is measured from: its whole-station area,
// else its size turned, else the one tile.
TileRect StationPlacementArea(int32_t kind, uint32_t rotation, int32_t x, int32_t y);

// Set by every build, preview or removal; the construction dialogs read
// and clear it.
bool& ConstructionChanged();
bool& ConstructionChanged(World& world);

// A track way of the row built up to a rail station of the player: the
// loading area whose track holds (x, y), or ends one tile before it, takes
// the row where its pieces carry none yet or may be upgraded to it. A
// platform laid before any track reached it has no row, which no train may
// use. Returns the price of the pieces that changed.
int64_t LayLoadAreaTrackAt(int32_t x, int32_t y, uint32_t row, int32_t player);

// Writes one route piece of a station into (x, y): the way of the
// `RouteBuilder` row with the direction mask, naming the building. A tile
// that carries the row already keeps its way and only has its construction
// marks set; a tile that carries a way keeps its directions. With priceOnly
// nothing is written. The price: the demolition of the way that was there
// and the construction of the new one (0 when the row was there already).
int64_t WriteStationTrackPiece(int32_t x, int32_t y, uint32_t row, uint32_t mask, bool priceOnly,
                               bool refresh, bool planned, ObjectHandle building);
// Whether a tile is not a company's to lay a platform's end on: a tile of a
// station other than `station` (0: of any station), or track that only
// companies other than `player` own. A station leaves such an end as it is.
bool TileTakenByOthers(int32_t x, int32_t y, int32_t player, ObjectHandle station);
bool TileTakenByOthers(World& world, int32_t x, int32_t y, int32_t player, ObjectHandle station);
// Set when a station piece was laid over a way of its own row; the track
// route command clears it before it builds and marks the track network
// changed when it finds it set afterwards.
bool& StationTrackMarked();
bool& StationTrackMarked(World& world);

// Makes the game's station commands act on its world.
void InstallStationCommands(Game& game);

// What the layers above do when a station changes: the schedules that run
// through it follow the change. Empty: nothing.
struct StationChangeHooks {
    // After the station was built, extended or upgraded.
    std::function<void(ObjectHandle station)> changed;
    // Before a demolished station leaves the map.
    std::function<void(ObjectHandle station)> removing;
};
void SetStationChangeHooks(World& world, StationChangeHooks hooks);
// A track laid up to a platform of the station changed its ways: the
// schedules through it follow, as after a build.
void NoteStationWaysChanged(ObjectHandle station);

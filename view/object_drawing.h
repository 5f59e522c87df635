// The drawing of the map objects: each building and bridge or tunnel piece
// that the map view lists puts its images into the frame's draw layers.
// Most buildings are one picture (their GetGraphic); factories lay out
// their modules or fences, stations their parts, decorations and signs,
// storage halls and headquarters add their signs and labels, bridge
// pieces their deck halves. Main thread only.
#pragma once

#include "engine/draw_item.h"
#include "engine/engine_state.h"
#include "world/map_object.h"
#include "world/static_object_services.h"

#include <cstdint>

class World;
#include <vector>

class Building;
class BridgeSpan;
class TiledImage;

// One fence image of a factory: its tile, the side of the tile (0 top,
// 1 right, 2 bottom, 3 left) and the name field it is fetched with.
struct FenceTile {
    int32_t x = 0, y = 0;
    int32_t side = 0;
    int32_t fieldA = 0;
    friend bool operator==(const FenceTile&, const FenceTile&) = default;
};

// The fence of an animal farm of w x h tiles at (x, y): the top and left
// edges whole, the bottom and right edges without their last four tiles
// (the farm's gate); an edge shorter than five tiles has no part of it
// there.
std::vector<FenceTile> AnimalFarmFence(int32_t x, int32_t y, int32_t w, int32_t h);
// The fence of an attraction's building site: all four edges whole.
std::vector<FenceTile> AttractionFence(int32_t x, int32_t y, int32_t w, int32_t h);

// The switches of the control bar the drawing reads: the owners' icons
// over halls and stations, and the name signs.
struct ObjectDrawSwitches {
    bool playerIcons = false;
    bool signs = false;
};
ObjectDrawSwitches& ObjectDrawSwitchesOf();

// Every town's name sign while the signs are switched on; the pictures
// queued.
int32_t DrawCityNameSigns(World& world);

// Fetches a sprite request's picture (null when missing).
const TiledImage* FetchSpriteRef(const SpriteRef& sprite);

// Queues every image of a building or a bridge piece; the number queued.
int32_t DrawMapBuilding(const Building& building);
int32_t DrawBridgeSpan(const BridgeSpan& span);
// Either of the above for any listed object; 0 for other objects.
int32_t DrawMapObject(const MapObject& object);

// What placing a picture on the map depends on besides the picture and the
// tile: the viewport, its origin, tile height and zoom; read once a frame.
struct MapPlacement {
    int32_t viewport = -1; // -1: nothing placed
    int32_t originX = 0, originY = 0;
    int32_t tileHeight = 0;
    float zoomScale = 0;
    friend bool operator==(const MapPlacement&, const MapPlacement&) = default;
};
MapPlacement CurrentMapPlacement();

// The sprite a building drawn by its graphic alone (a house, a mountain, a
// track end; not a factory, station, hall, headquarters or special
// building) queued, and the look it was queued for.
struct KeptBuildingLook {
    SpriteRef graphic;
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    int32_t variant = -1; // the zoom graphics variant; -1 while nothing is kept
    ObjectHandle id = 0;
    const TiledImage* image = nullptr;
    bool queued = false;
    DrawItem item;
    // The sprite's place on the screen and the placement it was made for.
    EngineRect screen;
    MapPlacement placedFor;
};
// DrawMapBuilding, for a building drawn by its graphic alone through what
// `kept` holds: while its graphic, place, colour and the zoom variant are
// as kept, the kept sprite is queued again, placed for the current view,
// without fetching the picture again (nor placing it while the view stands
// still). The caller reads the show-buildings switch, the zoom graphics
// variant and the placement once for all its buildings.
int32_t DrawMapBuildingKept(const Building& building, KeptBuildingLook& kept, bool buildingsShown,
                            int32_t variant, const MapPlacement& placement);

// The sound system takes special buildings as sources while it is on.
void InstallObjectSoundHandOver(World& world);

// The buildings of every air station (their parts of class 4, each turned
// by the station's rotation and its own turn, in the owner's colour) as
// tile marks of this frame; the number queued.
int32_t QueueAirStationMarks(World& world);
// The station a construction tool is about to build (a kind turned by a
// rotation bit, its origin at (x, y)): each of its parts as a tile mark of
// this frame in the under-construction colour; the number queued.
int32_t QueueStationPreviewMarks(World& world, int32_t kind, uint32_t rotationBit, int32_t x, int32_t y);
// The road that a road station a construction tool is about to build lays
// on its tiles (a kind turned by a rotation bit, its origin at (x, y)), and
// so the way it faces: each tile's piece as the built station leaves it,
// as this frame's route preview in the colour given; the number queued.
int32_t QueueRoadStationPreview(World& world, int32_t kind, uint32_t rotationBit, int32_t x, int32_t y,
                                uint32_t colour);

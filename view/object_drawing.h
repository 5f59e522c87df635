// The drawing of the map objects: each building and bridge or tunnel piece
// that the map view lists puts its images into the frame's draw layers.
// Most buildings are one picture (their GetGraphic); factories lay out
// their modules or fences, stations their parts, decorations and signs,
// storage halls and headquarters add their signs and labels, bridge
// pieces their deck halves. Main thread only.
#pragma once

#include "engine/engine_state.h"
#include "world/map_object.h"
#include "world/static_object_services.h"

#include <array>
#include <cstdint>
#include <unordered_map>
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

// Fetches a sprite request's picture (null when missing).
const TiledImage* FetchSpriteRef(const SpriteRef& sprite);

// Queues every image of a building or a bridge piece; the number queued.
int32_t DrawMapBuilding(const Building& building);
int32_t DrawBridgeSpan(const BridgeSpan& span);
// Either of the above for any listed object; 0 for other objects.
int32_t DrawMapObject(const MapObject& object);

// One image a building queued: the picture and where and how it was placed.
struct QueuedImage {
    const TiledImage* image = nullptr;
    int32_t x = 0, y = 0, part = 0;
    uint32_t colour = 0;
    int32_t blend = 0;
    uint32_t key = 0;
    int32_t layer = 0;
    uint32_t param1 = 0;
};
// What a building's images are made of: its kind's fields, its owner and
// highlight. Equal keys in one pass key (below) give equal images.
using LookKey = std::array<int64_t, 28>;
struct BuildingLook {
    LookKey key{};
    std::vector<QueuedImage> images;
    uint32_t used = 0; // the pass it was last drawn in
    bool valid = false;
};
// The looks of the listed buildings, kept between frames and redraws while
// the pass key (the view's zoom, the switches, the owners' colours, the
// owners' icons, the sprite cache's generation) stays the same: a building whose look key is
// unchanged queues its images again without fetching and laying them out.
struct BuildingLooks {
    std::unordered_map<ObjectHandle, BuildingLook> byBuilding;
    std::array<int64_t, 24> passKey{};
    uint32_t pass = 0;
};
// Starts a pass of DrawMapObjectKept: forgets every look when the pass key
// changed.
void BeginLookPass(BuildingLooks& looks);
// As DrawMapObject; a building that only queues images (no signs, labels,
// sounds or fences) queues those of its kept look while its key is
// unchanged.
int32_t DrawMapObjectKept(const MapObject& object, BuildingLooks& looks);
// The look key of a building; false when its drawing does more than queue
// images, so that it is drawn anew every frame.
bool MakeLookKey(const Building& building, LookKey& key);
// A station's fields of its look key (at most 8) into out; their count.
int32_t StationLookFields(const Building& building, int64_t* out);

// The sound system takes special buildings as sources while it is on.
void InstallObjectSoundHandOver();

// The movers on the map: town cars on their road lanes, farm animals on
// their farms and harvesters on their fields, each a picture turned to its
// heading between the tile it comes from and the one it is on.
#include "view/vehicle_drawing.h"

#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "vehicles/mover_steps.h"
#include "vehicles/moving_object.h"
#include "vehicles/sub_tile_rect.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kObjectDrawingMoversBlendPlain = 1;
constexpr float kHalfTileW = 60.0f, kHalfTileH = 20.0f;
// Layers of a town car on a bridge: along y (road mask 5) and along x (10).
constexpr int32_t kBridgeLayerAlongY = 2;
constexpr int32_t kBridgeLayerAlongX = 3;
constexpr uint32_t kRoadAlongY = 5, kRoadAlongX = 10;

uint32_t Quarter(uint32_t mask) {
    const uint32_t direction = StraightDirectionFromMask(mask);
    return direction < 4 ? direction : 0;
}

bool SingleDirection(uint32_t mask) {
    return mask == 1 || mask == 2 || mask == 4 || mask == 8;
}

// The turn from `from` to `to` at fraction u (0.5 to 1 of the half it runs).
float Turn(uint32_t from, uint32_t to, float u) {
    const uint32_t d = Quarter(from);
    if (to == DirectionMask((d + 1) % 4))
        return (float(d) + u) * 0.25f;
    const float base = from == 1 ? 1.0f : float(d) * 0.25f;
    return base - u * 0.25f;
}

// Whether the tile's road runs over a bridge or a ramp.
bool OnSpan(World& world, int32_t x, int32_t y) {
    const MapRouteLayers& map = world.Map();
    for (uint32_t id :
         {map.GetLayer1Object(uint32_t(x), uint32_t(y)), map.GetLayer2Object(uint32_t(x), uint32_t(y))})
        if (id != 0 && dynamic_cast<const BridgeSpan*>(MapObjectFromId(world, id)))
            return true;
    return false;
}

// The single direction of a step from tile a to the neighbouring tile b; 0
// where they are not neighbours.
uint32_t StepDirection(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    for (uint32_t d = 0; d < 4; ++d) {
        const uint32_t mask = DirectionMask(d);
        if (ax + MaskDx(mask) == bx && ay + MaskDy(mask) == by)
            return mask;
    }
    return 0;
}

// A town car held before a tile it may not enter waits with its directions
// cleared. It is drawn as it was before: the headings of its last steps
// come from its tiles, the way on is the one it was to leave by where its
// tile's road leads on there (a turn at a junction), else the one way the
// road leads on, else straight on.
void FaceAsBeforeWaiting(World& world, MoverPose& pose) {
    const MapRouteLayers& map = world.Map();
    if (pose.direction != 0 || pose.previousDirection != 0 || pose.directionBefore != 0)
        return;
    const uint32_t previous = StepDirection(pose.previousX, pose.previousY, pose.x, pose.y);
    if (previous == 0 || pose.x < 0 || pose.y < 0 || !map.Grid().InMap(uint32_t(pose.x), uint32_t(pose.y)))
        return;
    const uint32_t before = StepDirection(pose.beforeX, pose.beforeY, pose.previousX, pose.previousY);
    uint32_t road = RoadBridgeMaskAt(world, pose.x, pose.y);
    if (!TownCarOnDeck(world, pose.x, pose.y, previous))
        road = map.GetRoadDirections(uint32_t(pose.x), uint32_t(pose.y)) & 15 & ~road;
    road &= ~OppositeDirectionMask(Quarter(previous));
    if (SingleDirection(pose.heldWayOn) && (road & pose.heldWayOn) != 0)
        road = pose.heldWayOn;
    pose.direction = uint8_t(SingleDirection(road) ? road : previous);
    pose.previousDirection = uint8_t(previous);
    pose.directionBefore = uint8_t(before != 0 ? before : previous);
}

struct MoverLook {
    int32_t kind = -1, number = -1, frame = 0;
    int32_t rotations = 1;
    int32_t animations = 0; // frames per rotation
    int32_t loops = 1;      // animation loops per tile
    int32_t depth = 1;      // of the sort rectangle
    bool roadLane = false;
};

MoverLook LookOf(const MovingObject& object, const MoverPose& pose) {
    MoverLook look;
    switch (object.GetMovingKind()) {
    case kMovingKindCar: {
        look.kind = kPrivateCarSpriteKind;
        look.number = pose.graphicNumber;
        look.depth = 4;
        look.roadLane = true;
        look.rotations = 8;
        if (const PrivateCarRow* row = PrivateCarTable::Find(pose.graphicNumber)) {
            if (row->NrOfRotations > 0)
                look.rotations = row->NrOfRotations;
            look.animations = row->MaxAminationsPerRotation;
            look.loops = std::max(row->AnimationLoopsPerSquare, 1);
        }
        break;
    }
    case kMovingKindWalker:
        look.kind = kAnimalSpriteKind;
        look.number = pose.graphicNumber;
        look.frame = kAnimalSpriteFrame;
        look.rotations = kMoverRotations;
        if (const FactoryRow* row = FactoryTable::Find(pose.graphicNumber))
            look.animations = row->NrOfAnimalFrames;
        break;
    case kMovingKindHarvester:
        look.kind = kHarvesterSpriteKind;
        look.number = pose.graphicNumber;
        look.rotations = kMoverRotations;
        break;
    default:
        break;
    }
    return look;
}

} // namespace

void RoadOffset(uint32_t entry, uint32_t exit, float s, int32_t& dx, int32_t& dy) {
    RoadLaneDisplacement(Quarter(entry), Quarter(exit), s, dx, dy);
}

EngineRect SubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                       int32_t depth) {
    const QuarterRect r = GetSubTileRect(x0, y0, x1, y1, t, mask, depth);
    return {r.left, r.top, r.right, r.bottom};
}

float MoverRotation(const MoverPose& pose, float t) {
    const uint32_t current = pose.direction, previous = pose.previousDirection, before = pose.directionBefore;
    if (current == previous && previous == before)
        return float(Quarter(current)) * 0.25f;
    if (t >= 0.5f && previous != current && previous != 0)
        return Turn(previous, current, t - 0.5f);
    if (t < 0.5f && before != previous && before != 0)
        return Turn(before, previous, t + 0.5f);
    return float(Quarter(previous)) * 0.25f;
}

int32_t DrawMover(const MovingObject& object, uint32_t t) {
    MoverPose pose;
    if (!object.GetPose(pose))
        return 0;
    const MoverLook look = LookOf(object, pose);
    if (look.kind < 0 || look.number < 0)
        return 0;
    if (look.roadLane)
        FaceAsBeforeWaiting(object.GetWorld(), pose);
    const float f = pose.moved ? WakeFraction(t, pose.stepStart, pose.nextStep) : 1.0f;
    // A car on or coming off a road bridge's deck rises over its ramps and
    // rides on the deck as a company's road vehicle does; a road under a
    // bridge or over a tunnel keeps its cars on the ground.
    float lift = 0.0f, rampAngle = 0.0f;
    const uint32_t mask = SingleDirection(pose.previousDirection) ? pose.previousDirection : 0;
    const EngineRect sort = SubTileRect(pose.previousX, pose.previousY, pose.x, pose.y, f, mask, look.depth);
    EngineRect raisedSort = sort;
    const bool onDeck =
        look.roadLane && TownCarOnDeck(object.GetWorld(), pose.x, pose.y, pose.previousDirection);
    int32_t tileW = 0, tileH = 0;
    if (onDeck || (look.roadLane &&
                   TownCarOnDeck(object.GetWorld(), pose.previousX, pose.previousY, pose.directionBefore))) {
        Viewport::GetTileSize(tileW, tileH);
        const int32_t before[2] = {pose.beforeX, pose.beforeY}, behind[2] = {pose.previousX, pose.previousY},
                      ahead[2] = {pose.x, pose.y};
        lift = TrainCarLift(object.GetWorld(), before, behind, ahead, f, rampAngle, tileH, &raisedSort);
    }
    int32_t layer = 1;
    if (look.roadLane && lift == 0.0f && OnSpan(object.GetWorld(), pose.x, pose.y)) {
        const uint32_t road =
            onDeck ? RoadBridgeMaskAt(object.GetWorld(), pose.x, pose.y)
                   : object.GetWorld().Map().GetRoadDirections(uint32_t(pose.x), uint32_t(pose.y));
        if (road != kRoadAlongY && road != kRoadAlongX)
            return 0; // crossing beneath the deck: hidden by it
        layer = road == kRoadAlongY ? kBridgeLayerAlongY : kBridgeLayerAlongX;
    }
    const float s = Viewport::GetZoomScale();
    const ScreenPoint from = Viewport::GetTileAnchor(pose.previousX, pose.previousY);
    const ScreenPoint to = Viewport::GetTileAnchor(pose.x, pose.y);
    int32_t x = int32_t(float(from.x) + float(to.x - from.x) * f);
    int32_t y = int32_t(float(from.y) + float(to.y - from.y) * f);
    if (look.roadLane) {
        // The lane displacement of the tile left blends into the one of the
        // tile entered along the step, as a company's road vehicle's does:
        // a turn's displacement differs from a straight one's along the
        // way, and taken whole at the step's start the car would jump.
        // Nothing driven before the previous tile: as if straight on.
        const uint32_t before =
            SingleDirection(pose.directionBefore) ? pose.directionBefore : pose.previousDirection;
        int32_t bx = 0, by = 0, ax = 0, ay = 0;
        RoadOffset(before, pose.previousDirection, s, bx, by);
        RoadOffset(pose.previousDirection, pose.direction, s, ax, ay);
        x += int32_t(float(bx) + float(ax - bx) * f);
        y += int32_t(float(by) + float(ay - by) * f);
    } else {
        x += int32_t(float(pose.offsetX) * s);
        y += int32_t(float(pose.offsetY) * s);
    }

    const float heading = MoverRotation(pose, f);
    const int32_t rotation = RotationIndex(heading, look.rotations);
    int32_t animation = 0;
    if (look.animations > 1 && pose.moved) {
        animation = int32_t(std::floor(float(look.loops * look.animations) * f)) % look.animations;
        animation = std::max(animation, 0);
    }
    GraphicSets::SetFieldA(uint8_t(rotation));
    GraphicSets::SetFieldB(uint8_t(animation));
    const TiledImage* image = SpriteFetch(look.kind, look.number, look.frame);
    if (!image || image->textures.empty())
        return 0;
    const float w = float(image->zoomedWidth), h = float(image->zoomedHeight);
    const int32_t left = int32_t(float(x) - w / 2 + kHalfTileW * s);
    const int32_t top = int32_t(float(y) - h / 2 - kHalfTileH * s);
    const EngineRect screen{left, top, left + int32_t(w), top + int32_t(h)};
    const TextureHandle texture = TextureHandle(image->textures[0]);
    const uint32_t orderKey = object.GetId() << 4 | 3u;
    if (lift != 0.0f) {
        const int32_t raise = int32_t(std::floor(-lift));
        const EngineRect shown{screen.left, screen.top + raise, screen.right, screen.bottom + raise};
        const TrailPoint covered[] = {
            {pose.x, pose.y}, {pose.previousX, pose.previousY}, {pose.beforeX, pose.beforeY}};
        const CarLayering as = LayerCar(object.GetWorld(), lift, rampAngle, pose.previousDirection,
                                        raisedSort, shown, covered, tileW, Viewport::GetOrigin().x);
        if (as.degrees != 0.0f)
            return Engine::QueueSpriteRotated(as.layer, texture, 0xFFFFFFFFu, shown, as.sort, 0, as.degrees,
                                              kObjectDrawingMoversBlendPlain, 1, orderKey, as.flags)
                       ? 1
                       : 0;
        return Engine::QueueSprite(as.layer, texture, shown, as.sort, 0, kObjectDrawingMoversBlendPlain, 1,
                                   orderKey, as.flags)
                   ? 1
                   : 0;
    }
    return Engine::QueueSprite(layer, texture, screen, sort, 0, kObjectDrawingMoversBlendPlain, 1, orderKey,
                               0)
               ? 1
               : 0;
}

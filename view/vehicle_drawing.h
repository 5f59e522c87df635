// The drawing of the vehicles on the map: each vehicle is placed between
// two points of its trail by the share of its step that has passed, turned
// to its heading, and queued in its owner's colour; trains car by car from
// their car motion records, along the arcs of curve tiles. Engines puff
// smoke while they move. The drawing reads the vehicles only: what it keeps
// (the draw stamp last drawn, the last puff of each unit) is its own, per
// world. Main thread only.
#pragma once

#include "engine/engine_state.h"
#include "view/screen_effects.h"
#include "world/directions.h"
#include "world/map_object.h"
#include "world/world.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

class BridgeSpan;
class MovingObject;
class SpecialTrack;
struct TrailPoint;
class Vehicle;
class ValueTable;
struct MoverPose;

// The map view's draw stamp each vehicle was last drawn in, by the slot of
// its id: looked up for every vehicle near the view every frame.
class DrawnStamps {
public:
    // Records that the vehicle is drawn in the stamp given; false when it
    // already was.
    bool Mark(ObjectHandle id, uint32_t stamp);
    bool empty() const { return marked_ == 0; }
    void clear();

private:
    struct Entry {
        ObjectHandle id = 0;
        uint32_t stamp = 0;
        bool used = false;
    };
    std::vector<Entry> bySlot_;
    size_t marked_ = 0;
};

class VehicleDrawState : public WorldAttachment {
public:
    DrawnStamps drawnRevision;
    // The game time of the last smoke puff, per vehicle and unit.
    std::map<ObjectHandle, uint32_t> lastPuff;
    // The game time each ship last threw up spray.
    std::map<ObjectHandle, uint32_t> lastSpray;
    // Engines smoke while this is on.
    bool smoke = true;
    // The label switch: train cars show the product they carry for the
    // current stop while it is on.
    bool labels = false;
    // The flash over electric engines: on or off per vehicle, and the game
    // time each unit next turns it, kept here rather than in the vehicles so
    // that drawing leaves the saved game as it was.
    std::map<ObjectHandle, bool> flashOn;
    std::map<ObjectHandle, uint32_t> nextFlash;
    // Counts the units handled while one vehicle is drawn (-1 before it).
    int32_t unitCounter = -1;
    // Images and puffs of the last DrawMovingObjects, for statistics and tests.
    uint32_t imagesDrawn = 0;
    uint32_t puffsMade = 0;
    uint32_t spraysMade = 0;
};
VehicleDrawState& VehicleDrawStateOf(World& world = CurrentWorld());

// The share of a step that has passed at t: (t - previous) / (next -
// previous) on unsigned differences, at most 1; 1 when the two wake times
// are equal (a vehicle just woken stands on its new tile).
float WakeFraction(uint32_t t, uint32_t previous, uint32_t next);

// The heading of a train car at fraction p of trail index k on plain track,
// from the directions of travel before, on and after its square; the
// vehicle's own direction byte stands in where the trail gives none. A
// quarter turn is spread over the curve tile, an eighth before its centre
// and an eighth after it.
float CarHeading(float p, uint32_t k, uint32_t dPrev, uint32_t dMid, uint32_t dNext, uint8_t ownDirection);

// The arc of a curve tile: whether (dIn, dOut) turn there, and when they do
// the point at arc parameter u (0 to 1) relative to the tile's anchor at
// zoom scale s, from the curve table T, the middle points M and the path
// length of the plain-track row. False (the car keeps its straight place)
// on straight track, for a missing arc or a path length that is not
// positive.
bool CurveOffset(const ValueTable& t, const ValueTable& m, float pathLength, uint32_t dIn, uint32_t dOut,
                 float u, float s, float& dx, float& dy);

// The arc a road vehicle follows on a tile it enters moving dIn and leaves
// moving dOut, at arc parameter u (0 to 1): the point relative to the
// tile's anchor at zoom scale s, from the truck curve table T (row D(dOut),
// group D(dIn): start angle, span, x and y radius) about the tile's corner
// between the side it comes in by and the side it leaves by. False (the
// vehicle keeps its straight place) when it does not turn there or the
// table holds no arc for the turn.
bool RoadCurveOffset(const ValueTable& t, uint32_t dIn, uint32_t dOut, float u, float s, float& dx,
                     float& dy);

// A special-track piece as the cars on it are placed: its type's arcs
// (TrainCurveTable), their centres (CurveMiddlePoint), its path length and
// number of path points, its switch type, and the piece's rotation.
struct PieceArcs {
    const ValueTable* curves = nullptr;
    const ValueTable* middles = nullptr;
    float pathLength = 0.0f;
    int32_t points = 0;
    int32_t rotation = 0;
    int32_t switchType = 0;
};

// The arcs of a placed piece, from its type's row and its rotation; no
// tables when the type has no row.
PieceArcs PieceArcsOf(const SpecialTrack& piece);

// A car on a piece that is not a switch, between path points a (behind it)
// and b (ahead; -1 for a tile off the piece) at fraction p, travelling d:
// its point relative to the anchor of the piece's origin tile. False when
// the piece does not place it (the car then follows the plain-track rules):
// no path point behind it before the middle of its square, or no arc.
bool PieceCarOffset(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float s, float& dx,
                    float& dy);
// Its heading on such a piece; false where PieceCarOffset gives no place.
bool PieceCarHeading(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float& heading);

// Both together, as a car is drawn: false, leaving the heading, where the
// piece's arcs do not place the car. A piece without arcs (a crossing)
// thus turns no car that runs straight over it.
bool PieceCarPlace(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float s, float& dx,
                   float& dy, float& heading);

// A car on a switch: path points a and b as above, the directions of travel
// before, on and after its square, and the entry and exit masks of the
// second route tile ahead of the train (which branch it takes).
struct SwitchCar {
    int32_t a = -1, b = -1;
    float p = 0.0f;
    uint32_t dPrev = 0, dMid = 0, dNext = 0;
    uint32_t entry = 0, exit = 0;
};
// Its point relative to the piece's origin anchor; false (plain-track
// rules) on the switch's straight way, on a square that leads off the
// piece (past the arcs' end), for switch types other than 0 and 1, or a
// missing arc.
bool SwitchCarOffset(const PieceArcs& piece, const SwitchCar& car, float s, float& dx, float& dy);
// Its heading on the switch, for a car SwitchCarOffset placed: the branch
// run first turns at its table's rate, the second takes over where they
// meet and turns back to its end heading in the middle of the last point.
bool SwitchCarHeading(const PieceArcs& piece, int32_t a, int32_t b, float p, float& heading);

// The ramp height factor of tile (x, y) for a car travelling d (a mask)
// and the ramp's angle there, from the span the tile carries: a tunnel's
// portal by its ramp steps (RampHeightLevels, RampRotationAngles), a bridge
// span along d by the ramp table's fifth row; 0 without a span.
float RampHeight(World& world, int32_t x, int32_t y, uint32_t d, float& angle);
// The lift in pixels of a car at fraction p of its square from tile
// (x0, y0) to tile (x1, y1), and its ramp angle: blended between the ramp
// heights of the tile ahead and the one after it, a whole tile height
// along a span, none where the tile ahead carries no span; negative for a
// tunnel (it sinks). With `entering`, a car coming onto a span from a tile
// without one rises from the ground.
// When `sort` is given and the tile ahead carries a span along x that the
// car runs along, the car's sort rectangle grows by two quarters to the
// left and to the right.
float CarLift(World& world, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float p, float& angle,
              bool entering, int32_t tileHeight, EngineRect* sort = nullptr);
// The lift of a train car at fraction p of its square from trail point
// `behind` to `ahead` (`before` the point behind that): by the ramp of the
// tile behind it, else by that of the tile ahead as it comes onto a span.
float TrainCarLift(World& world, const int32_t before[2], const int32_t behind[2], const int32_t ahead[2],
                   float p, float& angle, int32_t tileHeight, EngineRect* sort = nullptr);

// How a train car is queued over and under spans: its layer, draw flags
// (1, plus its direction times 4 for one of the four sides), the angle in
// degrees its picture is turned by and its sort rectangle.
struct CarLayering {
    int32_t layer = 1;
    uint16_t flags = 1;
    float degrees = 0.0f;
    EngineRect sort;
};
// From the car's lift and ramp angle (TrainCarLift), its direction of
// travel dMid, its sort and screen rectangles and the trail tiles it
// covers: a car raised onto a bridge stays on the map's layer without
// flags, its sort rectangle kept clear of the strips of the piece's far
// side and near railing (the movers' depth mend draws it between them),
// turned by the ramp's angle; one sunk into a tunnel goes over the spans'
// layer (2 moving east or south, else 3) with flag 2; a car that is not
// turned sorts under each bridge that crosses its way over a tile it
// covers (flag 0x200, WidenSortRectUnderSpan).
CarLayering LayerCar(World& world, float lift, float angle, uint32_t dMid, const EngineRect& sort,
                     const EngineRect& screen, std::span<const TrailPoint> covered, int32_t tileWidth,
                     int32_t originX);

// The span a car on the tile rides on or in: the bridge piece in the
// tile's first object slot, else the tunnel piece in its second; null
// off the map or without one.
const BridgeSpan* SpanAt(World& world, int32_t x, int32_t y);
// The bridge piece over the tile (first object slot only), null for none.
const BridgeSpan* BridgeAbove(World& world, int32_t x, int32_t y);
// A car passing under a span that crosses its way (d, a direction mask)
// is drawn under it: its sort rectangle (quarter tiles) grows along its
// way by one quarter and by as many more as its screen rectangle reaches
// beyond the rectangle's projected corners, counted in quarter tile
// widths. `tileWidth` and `originX` give the view's projection.
void WidenSortRectUnderSpan(const EngineRect& screen, uint32_t d, EngineRect& sort, int32_t tileWidth,
                            int32_t originX);

// The height of an aircraft above the ground in pixels, between a tile
// it comes from and the one it flies to at fraction f: it climbs over the
// tile after leaving the ground and comes down over the tile before it
// lands; cruising it flies kAircraftCruiseTiles tile heights up.
inline constexpr float kAircraftCruiseTiles = 1.5f;
float AircraftLift(bool fromGround, bool toGround, float f, int32_t tileHeight);
// The alpha of an aircraft's shadow: fainter the higher it flies, none on
// the ground.
uint32_t AircraftShadowAlpha(float lift, int32_t tileHeight);
// The colour of that shadow's record: white with the alpha above; 0 (no
// record) on the ground.
uint32_t AircraftShadowColour(float lift, int32_t tileHeight);
// Whether an aircraft on the tile is on the ground: a station's tile.
bool AircraftOnGround(World& world, int32_t x, int32_t y);
// The rotor picture of a helicopter at game time t: `frames` pictures per
// rotation time; 0 without a rotation time or frames.
int32_t RotorFrame(uint32_t t, float rotationTime, int32_t frames);

// The rotation picture of heading h among `rotations`: h is turned by half
// a turn (the pictures start facing south), rounded half up, 0 when it
// comes to `rotations`; 0 without rotations.
int32_t RotationIndex(float h, int32_t rotations);

// Whether an engine with these values puffs at now (the interval, the
// worn engine's chance, the direction); `random` is a number 0 to 99 of the
// presentation's random table.
struct SmokeInputs {
    uint32_t now = 0;
    uint32_t lastPuff = 0;
    uint32_t tileTime = 0; // the vehicle's time per tile
    uint8_t direction = 0; // the unit's direction byte, 0 to 7
    uint32_t moveMask = 0; // its direction of travel on the map
    float condition = 100.0f;
    int32_t kind = 0; // 2: the slower interval
    uint32_t random = 0;
};
bool SmokeDue(const SmokeInputs& in);
// The grey of a puff for an engine's condition: 255 when new, darker worn.
uint32_t SmokeGrey(float condition);

// The vehicle types of the electric engines, over which a flash shows
// now and then while they move.
inline constexpr int32_t kElectricEngineTypes[] = {7, 8};
// The longest time in game ms between two turns of the flash.
inline constexpr uint32_t kFlashInterval = 2500;

// The graphic-set kind and number of the engines' smoke pictures (the
// frame is the unit type's SmokeType, field B the step of eight).
inline constexpr int32_t kSmokePictureKind = 7;
inline constexpr int32_t kSmokePictureNumber = 1;

// What a puff looks like at a moment of its life.
struct SmokeLook {
    int32_t frame = 0;   // 0 to 7, a step every sixteenth of a second
    uint32_t alpha = 0;  // 255 over the first fifth, then falling to 0
    float scale = 0.25f; // a quarter at first, growing by its life's part
    int32_t rise = 0;    // nearest-zoom units above its start
};

// An engine's smoke puff: it stands on a map tile (an offset from the
// tile's anchor in nearest-zoom units), so that it stays where it was
// puffed while the view scrolls or zooms, and rises, grows and fades over
// its lifetime (real ms).
class SmokeEffect final : public ScreenEffect {
public:
    SmokeEffect(int32_t aType, int32_t aX, int32_t aY, int32_t aDx, int32_t aDy, uint32_t aGrey,
                uint32_t aLifetime, uint32_t now);
    void Update(World&, uint32_t) override {}
    void Draw(World& world, uint32_t now) override;
    bool IsDone(World&, uint32_t now) const override { return Expired(now); }
    bool Expired(uint32_t now) const { return now - start_ >= lifetime_; }
    // False before its start and once it is over.
    bool LookAt(uint32_t now, SmokeLook& out) const;
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    // Images queued by the last Draw.
    uint32_t ImagesDrawn() const { return imagesDrawn_; }

private:
    int32_t type_, x_, y_, dx_, dy_;
    uint32_t grey_, lifetime_, start_;
    uint32_t imagesDrawn_ = 0;
};

// The lane displacement of a road tile entered with `entry` and left with
// `exit` (direction masks): the constant lists RoadDispX and RoadDispY at
// row D(entry), column D(exit), times the zoom scale s, truncated; a missing
// entry reads -1.
void RoadOffset(uint32_t entry, uint32_t exit, float s, int32_t& dx, int32_t& dy);

// The sort rectangle in quarter tiles of an object between tile (x0, y0)
// and (x1, y1) at fraction t, moving in `mask` (a single direction gives a
// strip `depth` quarters deep across its way, any other mask one quarter).
EngineRect SubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask, int32_t depth);

// The heading of a mover at fraction t of its step, a fraction of a turn,
// from its current, previous and earlier direction masks: a quarter turn is
// spread over the step, the half before its middle turning from the earlier
// direction, the half after it towards the current one.
float MoverRotation(const MoverPose& pose, float t);

// The graphic-set kinds and frames of the movers' pictures.
inline constexpr int32_t kPrivateCarSpriteKind = 14;
inline constexpr int32_t kAnimalSpriteKind = 3;
// The farm's own pictures use frame 0 of the same numbers: its animals
// have a frame of their own.
inline constexpr int32_t kAnimalSpriteFrame = 80;
inline constexpr int32_t kHarvesterSpriteKind = 18;
// Rotations of the animals' and the harvesters' pictures (they walk the
// four sides only).
inline constexpr int32_t kMoverRotations = 4;

// Queues the picture of a private car, farm animal or harvester for game
// time t; the number queued (0 for a mover that is not to be seen, such as
// a car that holds no lane or stands on a bridge across its way).
int32_t DrawMover(const MovingObject& object, uint32_t t);

// One line of a vehicle's load label: a cargo kind its cars are for, how
// many of those cars carry something and how many there are.
struct LoadCount {
    int32_t product = -1;
    int32_t loaded = 0;
    int32_t cars = 0;
    bool operator==(const LoadCount&) const = default;
};
// By cargo kind, in the order the car list first names them; cars for no
// kind are left out (a vehicle without any has no label).
std::vector<LoadCount> CountLoads(const Vehicle& v);
// The text beside a kind's icon: "loaded/cars".
std::string LoadLabelText(const LoadCount& count);
// The font of the load labels.
inline constexpr int32_t kLoadLabelFont = 1;
// Queues the load label of a road vehicle, ship or aircraft centred above
// its picture (`sprite`, screen): a line per cargo kind, the product's icon
// with the text beside it, the first kind lowest. The number of lines.
int32_t QueueLoadLabel(const Vehicle& v, const EngineRect& sprite);

// Queues the images of one vehicle for game time t; the number queued.
// Nothing when it is not on the map (states 0, 1, below 0) or was drawn in
// this draw stamp (one viewport pass of the map view) already.
int32_t DrawVehicle(Vehicle& vehicle, uint32_t t);
// The map tiles a frame takes its movers from instead of those near the
// view: the tiles `holds` accepts, all of them within `bounds` (screen).
// The map view takes the tiles of the blocks it lists, so the set changes
// only as blocks do, not with every pixel of a scroll.
struct MoverTiles {
    EngineRect bounds;
    std::function<bool(int32_t x, int32_t y)> holds;
};

// Every moving object of the current world that can be drawn, vehicles and
// movers; images queued. Those on the map are taken from `tiles` when
// given; those off it, always by their nearness to the view.
// What each object queued is taken again, moved with the view, while the
// world, its clock, the zoom, the switches and the textures stand as they
// were for the last call.
int32_t DrawMovingObjects(World& world, uint32_t t, const MoverTiles* tiles = nullptr);
// The next DrawMovingObjects draws every object anew (a whole redraw).
void ForgetMoverReplay(World& world);

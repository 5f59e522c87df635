// Signals and the barriers of level crossings on the map. Both are found
// by the route walk of the draw lists (a signal on a straight piece of
// plain track, a crossing where a straight road crosses track) and drawn
// every frame, so that a barrier closes and a signal changes its lamps
// without the lists being rebuilt.
//
// Barriers: sprite kind 8, set 200, frame 1 for the European look (the
// speed unit setting 1) and 0 for the other; name field A the barrier's
// place (two per crossing), B 0 open and 1 closed.
// Signals: sprite kind 8, set 300, frame = kind + 2 x style (SignalFrame);
// name field A 0 on track along y (pattern 5) and 3 along x (pattern 10),
// B the two lamps (SignalLampField). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class Signal;
class TiledImage;
class World;

inline constexpr int32_t kCrossingBarrierSet = 200;
inline constexpr int32_t kSignalSet = 300;
// The looks a barrier has: the speed unit setting's two choices.
inline constexpr int32_t kBarrierFrames = 2;
// A signal's kinds that look apart (0 counting, 1 passing the walk on) and
// its styles (0 before 1950, 1 from then on).
inline constexpr int32_t kSignalKindLooks = 2;
inline constexpr int32_t kSignalStyles = 2;
// Name field B of a barrier.
inline constexpr int32_t kBarrierOpen = 0;
inline constexpr int32_t kBarrierClosed = 1;

// One barrier of a level crossing on its tile, with both its pictures.
struct CrossingRecord {
    int32_t x = 0, y = 0;
    int32_t part = 0; // the footprint part it stands on
    const TiledImage* open = nullptr;
    const TiledImage* closed = nullptr;
    uint64_t order = 0; // the draw lists' walk order
};

// A signal on straight track; its picture is fetched when drawn.
struct SignalRecord {
    int32_t x = 0, y = 0;
    uint32_t pattern = 0; // 5 or 10
    uint64_t order = 0;
};

// A barrier's place on a crossing of straight road pattern p (5 or 10):
// name field A and footprint part of barrier i (0 or 1); false for any
// other pattern.
bool BarrierPlace(uint32_t pattern, int32_t i, int32_t& field, int32_t& part);
// The barrier frame of a speed unit setting: 1 for European units, else 0.
int32_t BarrierFrame(uint32_t unitSystem);
// The frame of a signal's pictures: its kind (1 for the kind that lets the
// block walk pass, 0 for every other) plus twice its style (0 or 1).
int32_t SignalFrame(int32_t kind, uint8_t style);
// Name field B of a signal on a pattern: its two lamps, each 1 when the
// block of that direction is blocked (or counted), else 0; along y
// 2 x lamp(south) + lamp(north), along x 2 x lamp(east) + lamp(west).
int32_t SignalLampField(World& world, uint32_t signalId, uint32_t pattern);
// Name field A of a signal on a pattern, footprint part likewise; -1 for a
// pattern other than 5 and 10.
int32_t SignalField(uint32_t pattern);
int32_t SignalPart(uint32_t pattern);

// The two barriers of a crossing whose road runs straight with pattern p
// at (x, y); the number appended.
int32_t CollectCrossing(World& world, int32_t x, int32_t y, uint32_t pattern, uint64_t order,
                        std::vector<CrossingRecord>& out);
// The signal of (x, y) on straight track of pattern p; the number appended.
int32_t CollectSignal(World& world, int32_t x, int32_t y, uint32_t pattern, uint64_t order,
                      std::vector<SignalRecord>& out);

// Whether the crossing at (x, y) shows its barriers closed: its closing
// time not yet passed (as road traffic waits for it), or a moving object
// holding the tile by road or by rail.
bool CrossingClosedNow(World& world, int32_t x, int32_t y);
// Queues each barrier, open or closed, as one sprite; the number queued.
int32_t DrawCrossingList(World& world, const std::vector<CrossingRecord>& crossings);
// The lamp field of a signal with both lamps green.
inline constexpr int32_t kSignalLampsClear = 0;
// Queues the picture of a signal of the kind and style on straight track
// of pattern p (5 or 10) at (x, y) with the lamp field, tinted by colour;
// false for any other pattern or a missing picture.
bool DrawSignalPicture(int32_t kind, uint8_t style, int32_t x, int32_t y, uint32_t pattern, int32_t lamps,
                       uint32_t colour);
// Queues each signal's picture for its state (a previewed one in the
// colour of routes under construction); the number queued.
int32_t DrawSignalList(World& world, const std::vector<SignalRecord>& signals);

#include "tools/mdtool/art_stations.h"

#include "data/generated/route_tables.h"
#include "tools/mdtool/art_tracks.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "world/small_static_objects.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace mdtool::art {
namespace {

// The frames of a station kind's pictures, as the layout file names them.
constexpr int32_t kMainFrame = 0;
constexpr int32_t kLastStage = 3;
constexpr int32_t kFirstExtension = 4;
constexpr int32_t kSlabFrame = 10;
constexpr int32_t kRunwayFrame = 11;
constexpr int32_t kStandFrame = 12;
constexpr int32_t kSecondFrame = 13;
constexpr int32_t kTowerFrame = 14;
constexpr int32_t kPadFrame = 15;
// The water towers' picture number among the stations'.
constexpr int32_t kWaterTowerNumber = 99;

// Aprons reach this far over their tile's edges, so that no seam shows
// between neighbours.
constexpr float kBleed = 0.012f;

constexpr int32_t kTrackMode = 1;
constexpr int32_t kAirMode = 3;
constexpr int32_t kTurns = 4;

// Light colours, so that the owner's colour laid over them shows.
constexpr uint32_t kWall = 0xFFEEE4D0u;
constexpr uint32_t kBrick = 0xFFE0B8A0u;
constexpr uint32_t kRoof = 0xFFC8A890u;
constexpr uint32_t kFlatRoof = 0xFFD8D8D0u;
constexpr uint32_t kGlass = 0xFF3C5468u;
constexpr uint32_t kDoor = 0xFF5A4030u;
constexpr uint32_t kPlatform = 0xFFD4D0C8u;
constexpr uint32_t kEdge = 0xFFF0E070u;
constexpr uint32_t kPaving = 0xFFC8C8C0u;
constexpr uint32_t kQuay = 0xFFB8AC98u;
constexpr uint32_t kApron = 0xFFC0C0BCu;
constexpr uint32_t kTarmac = 0xFF707274u;
constexpr uint32_t kMarking = 0xFFFFFFFFu;
constexpr uint32_t kSteel = 0xFFA8B0BCu;
constexpr uint32_t kStone = 0xFFB8B0A0u;
constexpr uint32_t kRail = 0xFFE8E8E8u;
constexpr uint32_t kSleeper = 0xFF806850u;
constexpr uint32_t kAsphalt = 0xFF686868u;
constexpr uint32_t kGrass = 0xFF5C8C40u;
constexpr uint32_t kDark = 0xFF202020u;

uint32_t Shade(uint32_t colour, uint32_t percent) {
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= std::min((colour >> shift & 0xFFu) * percent / 100u, 0xFFu) << shift;
    return out;
}

// A box over the map rectangle (x0, y0)-(x1, y1) from z0 to z1 on a
// picture with Fill and AtMap: the two walls the viewer sees darker, the
// top lit.
template <typename Picture>
void PaintMapBox(Picture& p, float x0, float y0, float x1, float y1, float z0, float z1, uint32_t wall,
                 uint32_t top) {
    p.Fill({p.AtMap(x0, y1, z0), p.AtMap(x1, y1, z0), p.AtMap(x1, y1, z1), p.AtMap(x0, y1, z1)},
           Shade(wall, 80));
    p.Fill({p.AtMap(x1, y0, z0), p.AtMap(x1, y1, z0), p.AtMap(x1, y1, z1), p.AtMap(x1, y0, z1)},
           Shade(wall, 62));
    p.Fill({p.AtMap(x0, y0, z1), p.AtMap(x1, y0, z1), p.AtMap(x1, y1, z1), p.AtMap(x0, y1, z1)}, top);
}

// A picture of one tile with room above it (and below, for what sinks
// into the ground), painted in a local frame: u across and v along the
// station (its layout's x and y), turned by a number of quarter turns the
// way the layouts turn. Heights are pixels.
class TilePicture {
public:
    TilePicture(int32_t turn, int32_t top, int32_t below = 0)
        : image_(120, 40 + top + below), turn_(turn & 3), top_(top) {}

    // The hotspot markers, set last so that no paint covers them: the
    // tile's bottom corner and its extent of one tile either way.
    ArtImage Finish() {
        image_.Set(59, 0, kKeyColour);
        image_.Set(119, 0, kKeyColour);
        image_.Set(0, top_ + 39, kKeyColour);
        return std::move(image_);
    }

    // The map offset (tiles from the tile's top corner) of a local point.
    void Map(float u, float v, float& mx, float& my) const {
        const float du = u - 0.5f, dv = v - 0.5f;
        float x = du, y = dv;
        if (turn_ == 1)
            x = -dv, y = du;
        else if (turn_ == 2)
            x = -du, y = -dv;
        else if (turn_ == 3)
            x = dv, y = -du;
        mx = 0.5f + x;
        my = 0.5f + y;
    }
    Point AtMap(float mx, float my, float lift) const {
        return {(mx - my) * 60.0f + 60.0f, (mx + my) * 20.0f + float(top_) - lift};
    }
    Point At(float u, float v, float lift) const {
        float mx = 0, my = 0;
        Map(u, v, mx, my);
        return AtMap(mx, my, lift);
    }
    // Whether the local direction (du, dv) points to a face the viewer
    // sees (towards larger map x or y).
    bool Faces(float du, float dv, bool& alongX) const {
        float ax = 0, ay = 0, bx = 0, by = 0;
        Map(0.5f, 0.5f, ax, ay);
        Map(0.5f + du, 0.5f + dv, bx, by);
        alongX = bx - ax > 0.1f;
        return bx - ax > 0.1f || by - ay > 0.1f;
    }

    void Fill(const std::vector<Point>& shape, uint32_t colour) { image_.FillPolygon(shape, colour); }
    // A flat quad on the ground or at a height.
    void Flat(float u0, float v0, float u1, float v1, float z, uint32_t colour) {
        Fill({At(u0, v0, z), At(u1, v0, z), At(u1, v1, z), At(u0, v1, z)}, colour);
    }

    // A map rectangle of a local one.
    void Rect(float u0, float v0, float u1, float v1, float& x0, float& y0, float& x1, float& y1) const {
        float ax = 0, ay = 0, bx = 0, by = 0;
        Map(u0, v0, ax, ay);
        Map(u1, v1, bx, by);
        x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    }

    // A box: lighter top, the two faces the viewer sees darker.
    void Box(float u0, float v0, float u1, float v1, float z0, float z1, uint32_t colour) {
        float x0, y0, x1, y1;
        Rect(u0, v0, u1, v1, x0, y0, x1, y1);
        BoxMap(x0, y0, x1, y1, z0, z1, colour, colour);
    }
    void BoxMap(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t wall, uint32_t top) {
        PaintMapBox(*this, x0, y0, x1, y1, z0, z1, wall, top);
    }

    // A row of windows on each face the viewer sees, from z0 to z1.
    void Windows(float u0, float v0, float u1, float v1, float z0, float z1, uint32_t colour = kGlass) {
        float x0, y0, x1, y1;
        Rect(u0, v0, u1, v1, x0, y0, x1, y1);
        const int nx = std::max(1, int((x1 - x0) * 5.0f)), ny = std::max(1, int((y1 - y0) * 5.0f));
        for (int i = 0; i < nx; ++i) {
            const float a = x0 + (x1 - x0) * (float(i) + 0.3f) / float(nx);
            const float b = x0 + (x1 - x0) * (float(i) + 0.7f) / float(nx);
            Fill({AtMap(a, y1, z0), AtMap(b, y1, z0), AtMap(b, y1, z1), AtMap(a, y1, z1)}, colour);
        }
        for (int i = 0; i < ny; ++i) {
            const float a = y0 + (y1 - y0) * (float(i) + 0.3f) / float(ny);
            const float b = y0 + (y1 - y0) * (float(i) + 0.7f) / float(ny);
            Fill({AtMap(x1, a, z0), AtMap(x1, b, z0), AtMap(x1, b, z1), AtMap(x1, a, z1)}, colour);
        }
    }

    // A door of the given width in the middle of the box's face towards
    // the local direction, when the viewer sees that face.
    void Door(float u0, float v0, float u1, float v1, float du, float dv, float width, float height,
              uint32_t colour = kDoor) {
        bool alongX = false;
        if (!Faces(du, dv, alongX))
            return;
        float x0, y0, x1, y1;
        Rect(u0, v0, u1, v1, x0, y0, x1, y1);
        if (alongX) {
            const float m = (y0 + y1) / 2;
            Fill({AtMap(x1, m - width / 2, 0), AtMap(x1, m + width / 2, 0), AtMap(x1, m + width / 2, height),
                  AtMap(x1, m - width / 2, height)},
                 colour);
        } else {
            const float m = (x0 + x1) / 2;
            Fill({AtMap(m - width / 2, y1, 0), AtMap(m + width / 2, y1, 0), AtMap(m + width / 2, y1, height),
                  AtMap(m - width / 2, y1, height)},
                 colour);
        }
    }

    // A pitched roof over the box's top at height z, its ridge along the
    // local v axis (or u), rising by `rise`; the gable ends in the wall
    // colour.
    void Roof(float u0, float v0, float u1, float v1, float z, float rise, bool ridgeAlongV, uint32_t colour,
              uint32_t wall) {
        float x0, y0, x1, y1;
        Rect(u0, v0, u1, v1, x0, y0, x1, y1);
        float ax = 0, ay = 0, bx = 0, by = 0;
        Map(0.5f, 0.0f, ax, ay);
        Map(0.5f, 1.0f, bx, by);
        const bool vIsX = std::abs(bx - ax) > 0.5f;
        const bool alongX = ridgeAlongV == vIsX;
        const float top = z + rise;
        if (alongX) {
            const float m = (y0 + y1) / 2;
            Fill({AtMap(x0, y0, z), AtMap(x1, y0, z), AtMap(x1, m, top), AtMap(x0, m, top)}, colour);
            Fill({AtMap(x0, y1, z), AtMap(x1, y1, z), AtMap(x1, m, top), AtMap(x0, m, top)},
                 Shade(colour, 78));
            Fill({AtMap(x1, y0, z), AtMap(x1, y1, z), AtMap(x1, m, top)}, Shade(wall, 62));
        } else {
            const float m = (x0 + x1) / 2;
            Fill({AtMap(x0, y0, z), AtMap(x0, y1, z), AtMap(m, y1, top), AtMap(m, y0, top)}, colour);
            Fill({AtMap(x1, y0, z), AtMap(x1, y1, z), AtMap(m, y1, top), AtMap(m, y0, top)},
                 Shade(colour, 70));
            Fill({AtMap(x0, y1, z), AtMap(x1, y1, z), AtMap(m, y1, top)}, Shade(wall, 80));
        }
    }

    // A thin post from the ground.
    void Post(float u, float v, float z, uint32_t colour) {
        Box(u - 0.025f, v - 0.025f, u + 0.025f, v + 0.025f, 0, z, colour);
    }

private:
    ArtImage image_;
    int32_t turn_;
    int32_t top_;
};

// A walled building with windows, a door towards the front and a roof.
struct Building {
    float u0, v0, u1, v1, height;
    uint32_t wall = kWall;
    float rise = 0; // 0: a flat roof
    bool ridgeAlongV = true;
    uint32_t roof = kRoof;
};

void PaintBuilding(TilePicture& p, const Building& b, float frontU, float frontV) {
    p.Box(b.u0, b.v0, b.u1, b.v1, 0, b.height, b.wall);
    for (float z = 6; z + 8 <= b.height; z += 11)
        p.Windows(b.u0, b.v0, b.u1, b.v1, z, z + 6);
    p.Door(b.u0, b.v0, b.u1, b.v1, frontU, frontV, 0.16f, std::min(12.0f, b.height - 3));
    if (b.rise > 0)
        p.Roof(b.u0, b.v0, b.u1, b.v1, b.height, b.rise, b.ridgeAlongV, b.roof, b.wall);
    else
        p.Box(b.u0 - 0.02f, b.v0 - 0.02f, b.u1 + 0.02f, b.v1 + 0.02f, b.height, b.height + 2, kFlatRoof);
}

// A platform slab with its edge lines towards the tracks on either side.
void PaintPlatform(TilePicture& p) {
    p.Box(0.08f, 0, 0.92f, 1, 0, 4, kPlatform);
    p.Flat(0.09f, 0, 0.14f, 1, 4, kEdge);
    p.Flat(0.86f, 0, 0.91f, 1, 4, kEdge);
}

// A canopy on two posts over the middle of a platform.
constexpr float kCanopyHeight = 18;
void PaintCanopy(TilePicture& p, float z) {
    p.Post(0.5f, 0.2f, z, kSteel);
    p.Post(0.5f, 0.8f, z, kSteel);
    p.Box(0.22f, 0.05f, 0.78f, 0.95f, z, z + 2, kFlatRoof);
}

// What a station kind's pictures look like: told by its mode and its
// footprint, so that every kind of a mode differs by size.
struct KindLook {
    int32_t mode;
    int32_t area; // tiles of the footprint
    float frontU, frontV;
    bool depot; // entered from one side only
};

KindLook LookOf(const StationRow& row, const StationLayout* layout) {
    int32_t entries = 0;
    for (uint32_t n = 0; layout && n < StationLayout::kConnPoints; ++n)
        entries += layout->connPoints[n].used != 0;
    KindLook look{row.ConnectionType, std::max(row.XSizeInMapSquares, 1) * std::max(row.YSizeInMapSquares, 1),
                  -1, 0, entries == 1};
    // Harbour sheds face the water beyond them.
    if (row.ConnectionType == 2)
        look.frontU = 1;
    return look;
}

// The main building; `stage` 1 to 3 adds a waiting room wing, a taller
// booking hall and a clock tower.
void PaintMain(TilePicture& p, const KindLook& k, int32_t stage) {
    switch (k.mode) {
    case 0:
        if (k.depot) {
            // A garage over the lane's end, its door towards the lane.
            p.Flat(0.05f, 0.05f, 0.95f, 0.95f, 0, kPaving);
            p.Box(0.1f, 0.1f, 0.95f, 0.9f, 0, 22, kBrick);
            p.Door(0.1f, 0.1f, 0.95f, 0.9f, -1, 0, 0.5f, 16, kDark);
            p.Windows(0.1f, 0.1f, 0.95f, 0.9f, 8, 14);
            p.Roof(0.1f, 0.1f, 0.95f, 0.9f, 22, 8, false, kRoof, kBrick);
        } else if (k.area <= 4) {
            // A shelter: back wall, roof on posts, a stop sign by the lane.
            p.Flat(0.1f, 0.1f, 0.9f, 0.9f, 0, kPaving);
            p.Box(0.7f, 0.2f, 0.78f, 0.8f, 0, 16, kWall);
            p.Post(0.35f, 0.22f, 16, kSteel);
            p.Post(0.35f, 0.78f, 16, kSteel);
            p.Box(0.3f, 0.15f, 0.82f, 0.85f, 16, 18, kFlatRoof);
            p.Post(0.12f, 0.12f, 26, kSteel);
            p.Box(0.08f, 0.1f, 0.16f, 0.14f, 20, 28, kEdge);
        } else {
            PaintBuilding(p, {0.2f, 0.15f, 0.85f, 0.85f, 22}, k.frontU, k.frontV);
        }
        return;
    case 1: {
        PaintPlatform(p);
        const float h = (k.area <= 8 ? 18.0f : k.area <= 18 ? 24.0f : 32.0f) + (stage >= 2 ? 8.0f : 0.0f);
        if (k.depot) {
            // An engine shed over the track, open towards the entry.
            p.Box(0.05f, 0.05f, 0.95f, 0.95f, 0, 30, kBrick);
            p.Door(0.05f, 0.05f, 0.95f, 0.95f, 0, -1, 0.5f, 24, kDark);
            p.Roof(0.05f, 0.05f, 0.95f, 0.95f, 30, 12, true, kRoof, kBrick);
            return;
        }
        if (stage >= 1)
            PaintBuilding(p, {0.3f, 0.0f, 0.8f, 0.3f, 14, kWall}, k.frontU, k.frontV);
        Building main{0.25f, 0.2f, 0.85f, 0.9f, h, k.area > 18 ? kBrick : kWall, 10, true};
        PaintBuilding(p, main, k.frontU, k.frontV);
        if (stage >= 3 || k.area > 18) {
            // A clock tower over the middle.
            p.Box(0.45f, 0.45f, 0.65f, 0.65f, h + 5, h + 24, kWall);
            p.Windows(0.45f, 0.45f, 0.65f, 0.65f, h + 14, h + 20, 0xFFFFFFFFu);
            p.Roof(0.45f, 0.45f, 0.65f, 0.65f, h + 24, 8, true, kRoof, kWall);
        }
        // The canopy over the platform's edge towards the track.
        p.Post(0.12f, 0.25f, 16, kSteel);
        p.Post(0.12f, 0.85f, 16, kSteel);
        p.Box(0.08f, 0.2f, 0.25f, 0.9f, 16, 18, kFlatRoof);
        return;
    }
    case 2:
        p.Box(0, 0, 1, 1, 0, 3, kQuay);
        if (k.area <= 6) {
            PaintBuilding(p, {0.15f, 0.15f, 0.75f, 0.85f, 18, kWall, 8, true}, k.frontU, k.frontV);
        } else {
            PaintBuilding(p, {0.1f, 0.1f, 0.7f, 0.9f, 26, kBrick}, k.frontU, k.frontV);
            // A crane by the water.
            p.Box(0.8f, 0.4f, 0.9f, 0.5f, 0, 40, kEdge);
            p.Box(0.6f, 0.42f, 1.1f, 0.48f, 36, 40, kEdge);
        }
        return;
    default:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        if (k.area <= 4) {
            PaintBuilding(p, {0.2f, 0.2f, 0.8f, 0.8f, 16}, k.frontU, k.frontV);
        } else {
            const float h = k.area <= 40 ? 20.0f : 28.0f;
            PaintBuilding(p, {0.2f, 0.05f, 0.95f, 0.95f, h}, k.frontU, k.frontV);
            // Glass front towards the apron.
            p.Windows(0.2f, 0.05f, 0.95f, 0.95f, 4, h - 4);
        }
        return;
    }
}

// An extension of the StationExtention table, by its type: goods shed,
// post office, restaurant, repair shop, water tank, any other a small hall.
void PaintExtension(TilePicture& p, const KindLook& k, int32_t type) {
    switch (type) {
    case 5:
        PaintBuilding(p, {0.1f, 0.1f, 0.9f, 0.9f, 16, kBrick, 8, true}, k.frontU, k.frontV);
        p.Box(0.0f, 0.15f, 0.1f, 0.85f, 0, 5, kPaving);
        return;
    case 6:
        PaintBuilding(p, {0.2f, 0.2f, 0.8f, 0.8f, 20, kWall}, k.frontU, k.frontV);
        p.Box(0.25f, 0.22f, 0.75f, 0.26f, 15, 19, kEdge);
        return;
    case 8:
        PaintBuilding(p, {0.25f, 0.2f, 0.85f, 0.8f, 16, kWall, 7, false, 0xFFE0A0A0u}, k.frontU, k.frontV);
        p.Box(0.12f, 0.2f, 0.25f, 0.8f, 10, 11, 0xFFE06050u);
        return;
    case 3:
        p.Box(0.05f, 0.1f, 0.95f, 0.9f, 0, 22, kBrick);
        p.Door(0.05f, 0.1f, 0.95f, 0.9f, 0, -1, 0.45f, 18, kDark);
        p.Door(0.05f, 0.1f, 0.95f, 0.9f, -1, 0, 0.45f, 18, kDark);
        p.Roof(0.05f, 0.1f, 0.95f, 0.9f, 22, 8, true, kRoof, kBrick);
        return;
    case 4:
        for (float u : {0.3f, 0.7f})
            for (float v : {0.3f, 0.7f})
                p.Post(u, v, 18, kSteel);
        p.Box(0.25f, 0.25f, 0.75f, 0.75f, 18, 34, kSteel);
        p.Box(0.28f, 0.28f, 0.72f, 0.72f, 34, 36, kFlatRoof);
        return;
    default:
        PaintBuilding(p, {0.2f, 0.2f, 0.8f, 0.8f, 14, kWall, 6, true}, k.frontU, k.frontV);
        return;
    }
}

// The second building of a layout: a platform hall, the back of an
// engine shed, a warehouse or a hangar.
void PaintSecond(TilePicture& p, const KindLook& k) {
    switch (k.mode) {
    case 1:
        if (k.depot) {
            p.Box(0.05f, 0.0f, 0.95f, 0.95f, 0, 30, kBrick);
            p.Windows(0.05f, 0.0f, 0.95f, 0.95f, 14, 22);
            p.Roof(0.05f, 0.0f, 0.95f, 0.95f, 30, 12, true, kRoof, kBrick);
            return;
        }
        PaintPlatform(p);
        PaintBuilding(p, {0.2f, 0.1f, 0.8f, 0.9f, 26, kWall, 14, true, 0xFFB8C8D0u}, k.frontU, k.frontV);
        return;
    case 2:
        p.Box(0, 0, 1, 1, 0, 3, kQuay);
        p.Box(0.1f, 0.05f, 0.9f, 0.95f, 0, 22, kBrick);
        p.Door(0.1f, 0.05f, 0.9f, 0.95f, 1, 0, 0.3f, 16, kDoor);
        p.Door(0.1f, 0.05f, 0.9f, 0.95f, 0, 1, 0.3f, 16, kDoor);
        p.Roof(0.1f, 0.05f, 0.9f, 0.95f, 22, 9, false, kRoof, kBrick);
        return;
    case kAirMode:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        p.Box(0.05f, 0.05f, 0.95f, 0.95f, 0, 24, kSteel);
        p.Door(0.05f, 0.05f, 0.95f, 0.95f, -1, 0, 0.7f, 20, kDark);
        p.Door(0.05f, 0.05f, 0.95f, 0.95f, 0, 1, 0.7f, 20, kDark);
        p.Roof(0.05f, 0.05f, 0.95f, 0.95f, 24, 8, false, kFlatRoof, kSteel);
        return;
    default:
        PaintBuilding(p, {0.15f, 0.15f, 0.85f, 0.85f, 18}, k.frontU, k.frontV);
        return;
    }
}

// A control tower: a shaft with the glass room on top.
void PaintTower(TilePicture& p) {
    p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
    p.Box(0.4f, 0.4f, 0.6f, 0.6f, 0, 44, kWall);
    p.Box(0.3f, 0.3f, 0.7f, 0.7f, 44, 54, kGlass);
    p.Box(0.28f, 0.28f, 0.72f, 0.72f, 54, 57, kFlatRoof);
}

// The ground pieces: the slab of the mode (platform, pavement, quay or
// apron), a runway piece along v, an aircraft stand, a helicopter pad.
void PaintGround(TilePicture& p, const KindLook& k, int32_t frame) {
    switch (frame) {
    case kRunwayFrame:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        p.Flat(0.1f, 0, 0.9f, 1, 0, kTarmac);
        p.Flat(0.47f, 0.1f, 0.53f, 0.5f, 0, kMarking);
        p.Flat(0.14f, 0, 0.17f, 1, 0, kMarking);
        p.Flat(0.83f, 0, 0.86f, 1, 0, kMarking);
        return;
    case kStandFrame:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        p.Flat(0.1f, 0.47f, 0.9f, 0.53f, 0, kEdge);
        p.Flat(0.7f, 0.3f, 0.76f, 0.7f, 0, kEdge);
        return;
    case kPadFrame:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        p.Flat(0.15f, 0.15f, 0.85f, 0.85f, 0, kTarmac);
        p.Flat(0.3f, 0.3f, 0.38f, 0.7f, 0, kMarking);
        p.Flat(0.62f, 0.3f, 0.7f, 0.7f, 0, kMarking);
        p.Flat(0.38f, 0.46f, 0.62f, 0.54f, 0, kMarking);
        return;
    default:
        break;
    }
    switch (k.mode) {
    case 0:
        p.Box(0, 0, 1, 1, 0, 2, kPaving);
        p.Post(0.5f, 0.5f, 18, kSteel);
        return;
    case 1:
        PaintPlatform(p);
        PaintCanopy(p, kCanopyHeight);
        return;
    case 2:
        p.Box(0, 0, 1, 1, 0, 3, kQuay);
        p.Box(0.82f, 0.45f, 0.9f, 0.55f, 3, 7, kDark);
        return;
    default:
        p.Flat(-kBleed, -kBleed, 1 + kBleed, 1 + kBleed, 0, kApron);
        return;
    }
}

// The platform decorations (their own picture number, shared by every
// track station): what stands on a platform's side towards the higher
// column. The drawing shows the other side's by the picture turned half
// round. Frames below 50 furnish the sides by the tracks; 50 leaves a side
// plain; those above are the rarer pieces of an outer side.
constexpr int32_t kBench = 0;
constexpr int32_t kLamp = 1;
constexpr int32_t kNameBoard = 2;
constexpr int32_t kBin = 3;
constexpr int32_t kPlainSide = 50;
constexpr int32_t kFlowerTub = 51;
constexpr int32_t kTrolley = 52;
constexpr int32_t kDecorationFrames[] = {kBench, kLamp, kNameBoard, kBin, kPlainSide, kFlowerTub, kTrolley};
constexpr int32_t kDecorationTop = 40;
constexpr float kSide = 0.815f; // across the platform, inside its edge line

constexpr uint32_t kWood = 0xFFB07848u;
constexpr uint32_t kBoard = 0xFF3C5C9Cu;
constexpr uint32_t kBinGreen = 0xFF4C7C50u;
constexpr uint32_t kLampGlass = 0xFFFFF0A8u;
constexpr uint32_t kTub = 0xFF9C6844u;
constexpr uint32_t kFlower = 0xFFD85050u;
constexpr uint32_t kCase = 0xFFA0582Cu;

void PaintDecorationPiece(TilePicture& p, int32_t frame) {
    const float u = kSide, z = 4; // on the platform's top
    switch (frame) {
    case kBench:
        p.Box(u - 0.02f, 0.37f, u + 0.02f, 0.63f, z, z + 3, kSteel);
        p.Box(u - 0.025f, 0.35f, u + 0.025f, 0.65f, z + 3, z + 4.5f, kWood);
        p.Box(u + 0.015f, 0.35f, u + 0.03f, 0.65f, z + 4.5f, z + 9, kWood);
        return;
    case kLamp:
        p.Box(u - 0.01f, 0.49f, u + 0.01f, 0.51f, z, z + 28, kSteel);
        p.Box(u - 0.02f, 0.48f, u + 0.02f, 0.52f, z + 25, z + 29, kLampGlass);
        p.Box(u - 0.025f, 0.475f, u + 0.025f, 0.525f, z + 29, z + 31, kDark);
        return;
    case kNameBoard:
        for (float v : {0.38f, 0.62f})
            p.Box(u - 0.008f, v - 0.008f, u + 0.008f, v + 0.008f, z, z + 18, kSteel);
        p.Box(u - 0.01f, 0.34f, u + 0.01f, 0.66f, z + 12, z + 21, kBoard);
        p.Box(u - 0.012f, 0.39f, u + 0.012f, 0.61f, z + 15.5f, z + 17.5f, kMarking);
        return;
    case kBin:
        p.Box(u - 0.02f, 0.46f, u + 0.02f, 0.54f, z, z + 7, kBinGreen);
        p.Box(u - 0.025f, 0.455f, u + 0.025f, 0.545f, z + 7, z + 8, kDark);
        return;
    case kFlowerTub:
        p.Box(u - 0.025f, 0.42f, u + 0.025f, 0.58f, z, z + 4, kTub);
        p.Box(u - 0.02f, 0.43f, u + 0.02f, 0.57f, z + 4, z + 7, kGrass);
        p.Box(u - 0.008f, 0.47f, u + 0.008f, 0.53f, z + 7, z + 8, kFlower);
        return;
    case kTrolley:
        p.Box(u - 0.02f, 0.4f, u + 0.02f, 0.6f, z + 2, z + 3, kSteel);
        for (float v : {0.42f, 0.58f})
            p.Box(u - 0.01f, v - 0.01f, u + 0.01f, v + 0.01f, z, z + 2, kDark);
        p.Box(u - 0.015f, 0.44f, u + 0.015f, 0.56f, z + 3, z + 7, kCase);
        p.Box(u + 0.015f, 0.4f, u + 0.025f, 0.6f, z + 3, z + 9, kSteel);
        return;
    default: // the plain side: nothing
        return;
    }
}

// A decoration in a turn. What stands behind the platform's canopy is
// covered by the canopy painted again at the very place the platform's
// picture has it, so that drawn over the platform it stays under the roof.
ArtImage PaintDecoration(int32_t frame, int32_t turn) {
    TilePicture p(turn, kDecorationTop);
    float mx = 0, my = 0;
    p.Map(kSide, 0.5f, mx, my);
    PaintDecorationPiece(p, frame);
    if (mx + my < 1.0f && frame != kPlainSide)
        PaintCanopy(p, kCanopyHeight);
    return p.Finish();
}

// Whether a kind's layout has platforms: track ground pieces.
bool HasPlatforms(const StationRow& row, const StationLayout* layout) {
    if (row.ConnectionType != kTrackMode || !layout)
        return false;
    for (const LayoutPart& part : layout->parts)
        if (part.used && part.c >= 5 && part.c <= 8 && part.v == kSlabFrame)
            return true;
    return false;
}

// The pictures' top margins: tall enough for the tallest of the kind.
int32_t TopFor(int32_t frame) {
    return frame == kSlabFrame || frame == kRunwayFrame || frame == kStandFrame || frame == kPadFrame ? 24
                                                                                                      : 72;
}

ArtImage PaintStationFrame(const KindLook& k, int32_t frame, int32_t turn, int32_t extensionType) {
    TilePicture p(turn, TopFor(frame));
    if (frame == kMainFrame || (frame <= kLastStage && frame > kMainFrame))
        PaintMain(p, k, frame);
    else if (frame == kSecondFrame)
        PaintSecond(p, k);
    else if (frame == kTowerFrame)
        PaintTower(p);
    else if (extensionType >= 0)
        PaintExtension(p, k, extensionType);
    else
        PaintGround(p, k, frame);
    return p.Finish();
}

// The frames a kind's pictures need: every used part's, the upgrade
// stages of track stations and the extensions of all but air stations.
std::set<int32_t> FramesOf(const StationRow& row, const StationLayout* layout) {
    std::set<int32_t> frames{kMainFrame};
    if (layout)
        for (const LayoutPart& part : layout->parts)
            if (part.used && part.v >= 0 && part.v <= 99)
                frames.insert(part.v);
    if (row.ConnectionType == kTrackMode)
        for (int32_t stage = 1; stage <= kLastStage; ++stage)
            frames.insert(stage);
    if (row.ConnectionType != kAirMode)
        for (int32_t id = kFirstExtension; id < StationExtentionTable::RowCount(); ++id)
            if (StationExtentionTable::Find(id))
                frames.insert(id);
    return frames;
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintStations(const std::string& layoutText) {
    std::vector<std::pair<std::string, ArtImage>> out;
    if (WaterTowerTable::RowCount() > 0) {
        // The water tower beside the track: a tank on four legs with its
        // spout, one tile.
        TilePicture p(0, 72);
        for (float u : {0.3f, 0.7f})
            for (float v : {0.3f, 0.7f})
                p.Post(u, v, 30, kSteel);
        p.Box(0.22f, 0.22f, 0.78f, 0.78f, 30, 50, kBrick);
        p.Roof(0.2f, 0.2f, 0.8f, 0.8f, 50, 8, true, kRoof, kBrick);
        p.Box(0.78f, 0.47f, 0.95f, 0.53f, 34, 37, kSteel);
        char name[64];
        std::snprintf(name, sizeof name, "gfx/stations/%03d_0_00_00_00_watertower.tga", kWaterTowerNumber);
        out.emplace_back(name, p.Finish());
    }
    StationLayouts layouts;
    layouts.Read(layoutText, "station_config.txt");
    bool platforms = false;
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind)
        if (const StationRow* row = StationTable::Find(kind))
            platforms = platforms || HasPlatforms(*row, layouts.Get(row->LayoutIndex));
    for (int32_t frame : kDecorationFrames)
        for (int32_t turn = 0; platforms && turn < kTurns; ++turn) {
            char name[64];
            std::snprintf(name, sizeof name, "gfx/stations/%03d_0_%02d_%02d_00_platform.tga",
                          Station::kDecorationNumber, frame, turn);
            out.emplace_back(name, PaintDecoration(frame, turn));
        }
    std::set<int32_t> painted;
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->GrafikIndex < 0 || row->GrafikIndex > 99 || !painted.insert(row->GrafikIndex).second)
            continue;
        const StationLayout* layout = layouts.Get(row->LayoutIndex);
        const KindLook look = LookOf(*row, layout);
        for (int32_t frame : FramesOf(*row, layout)) {
            // Frames 4 to 9 are the extensions of those ids.
            const StationExtentionRow* extension =
                frame >= kFirstExtension && frame < kSlabFrame ? StationExtentionTable::Find(frame) : nullptr;
            for (int32_t turn = 0; turn < kTurns; ++turn) {
                char name[64];
                std::snprintf(name, sizeof name, "gfx/stations/%03d_0_%02d_%02d_00_station.tga",
                              row->GrafikIndex, frame, turn);
                out.emplace_back(name,
                                 PaintStationFrame(look, frame, turn, extension ? extension->Type : -1));
            }
        }
    }
    return out;
}

namespace {

constexpr float kDeckLift = 40.0f; // vehicles on a bridge run a tile's height up
constexpr float kDeckHalf = 0.36f; // of a tile, across the run
constexpr int32_t kBridgeTop = 72;
constexpr int32_t kTunnelBelow = 24;
// The long deck module: its frame among a deck row's pictures and its
// length in tiles, which its footprint gives the bridge planning.
constexpr int32_t kLongDeckFrame = 2;
constexpr int32_t kLongDeckTiles = 3;

// A picture of a span piece in map coordinates: `a` runs along the span
// (0 to its length in tiles), `c` across it (0 to 1), heights in pixels.
// The picture covers the piece's footprint with room above (and below, for
// what sinks into the ground); its markers give the footprint.
class SpanPicture {
public:
    SpanPicture(bool aAlongX, int32_t tiles = 1, int32_t below = 0)
        : alongX(aAlongX), fx_(aAlongX ? tiles : 1), fy_(aAlongX ? 1 : tiles),
          image_((fx_ + fy_) * 60, (fx_ + fy_) * 20 + kBridgeTop + below) {}

    const bool alongX;

    // The hotspot markers, set last so that no paint covers them: the
    // footprint's bottom corner and its extents either way.
    ArtImage Finish() {
        image_.Set(fx_ * 60 - 1, 0, kKeyColour);
        image_.Set(image_.Width() - 1, 0, kKeyColour);
        image_.Set(0, (fx_ + fy_) * 20 + kBridgeTop - 1, kKeyColour);
        return std::move(image_);
    }

    Point AtMap(float mx, float my, float lift) const {
        return {(mx - my) * 60.0f + float(fy_) * 60.0f, (mx + my) * 20.0f + float(kBridgeTop) - lift};
    }
    Point At(float a, float c, float z) const { return alongX ? AtMap(a, c, z) : AtMap(c, a, z); }
    void Fill(const std::vector<Point>& shape, uint32_t colour) { image_.FillPolygon(shape, colour); }
    void Stroke(Point from, Point to, float width, uint32_t colour) {
        image_.FillStroke(from, to, width, colour);
    }
    void Quad(float a0, float c0, float a1, float c1, float z0, float z1, uint32_t colour) {
        // A flat quad rising from z0 at a0 to z1 at a1.
        Fill({At(a0, c0, z0), At(a1, c0, z1), At(a1, c1, z1), At(a0, c1, z0)}, colour);
    }
    // A vertical face across the run at c from a0 to a1, from the ground
    // (or zb) up to z0 at a0 and z1 at a1.
    void Side(float c, float a0, float a1, float z0, float z1, float zb, uint32_t colour) {
        Fill({At(a0, c, zb), At(a1, c, zb), At(a1, c, z1), At(a0, c, z0)}, colour);
    }
    // A box: the two faces the viewer sees darker than its top.
    void Box(float a0, float c0, float a1, float c1, float z0, float z1, uint32_t colour) {
        float x0 = a0, y0 = c0, x1 = a1, y1 = c1;
        if (!alongX)
            std::swap(x0, y0), std::swap(x1, y1);
        PaintMapBox(*this, x0, y0, x1, y1, z0, z1, colour, colour);
    }

private:
    int32_t fx_, fy_;
    ArtImage image_;
};

// The tiles a stretch from a0 to a1 covers, at least one.
int32_t TilesOf(float a0, float a1) {
    return std::max(1, int32_t((a1 > a0 ? a1 - a0 : a0 - a1) + 0.5f));
}

// The running surface of a route type over a sloped or level stretch: a
// road's centre line dashed once a tile, a track's sleepers five a tile.
void PaintSurface(SpanPicture& s, bool road, float a0, float a1, float z0, float z1) {
    const float lo = 0.5f - kDeckHalf + 0.04f, hi = 0.5f + kDeckHalf - 0.04f;
    const int32_t tiles = TilesOf(a0, a1);
    if (road) {
        s.Quad(a0, lo, a1, hi, z0, z1, kAsphalt);
        for (int32_t k = 0; k < tiles; ++k) {
            const float t0 = (float(k) + 0.2f) / float(tiles), t1 = (float(k) + 0.6f) / float(tiles);
            s.Quad(a0 + (a1 - a0) * t0, 0.48f, a0 + (a1 - a0) * t1, 0.52f, z0 + (z1 - z0) * t0,
                   z0 + (z1 - z0) * t1, kMarking);
        }
        return;
    }
    const int32_t sleepers = 5 * tiles;
    for (int i = 0; i < sleepers; ++i) {
        const float t0 = (float(i) + 0.3f) / float(sleepers), t1 = (float(i) + 0.7f) / float(sleepers);
        s.Quad(a0 + (a1 - a0) * t0, 0.3f, a0 + (a1 - a0) * t1, 0.7f, z0 + (z1 - z0) * t0, z0 + (z1 - z0) * t1,
               kSleeper);
    }
    for (float c : {0.38f, 0.62f})
        s.Quad(a0, c - 0.02f, a1, c + 0.02f, z0, z1, kRail);
}

// A railing along one side of the deck, with four posts a tile.
void PaintRailing(SpanPicture& s, float c, float a0, float a1, float z0, float z1, uint32_t colour) {
    const int32_t steps = 4 * TilesOf(a0, a1);
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float a = a0 + (a1 - a0) * t, z = z0 + (z1 - z0) * t;
        s.Side(c, a - 0.015f, a + 0.015f, z + 9, z + 9, z, colour);
    }
    s.Fill({s.At(a0, c, z0 + 7), s.At(a1, c, z1 + 7), s.At(a1, c, z1 + 9), s.At(a0, c, z0 + 9)}, colour);
}

// A deck piece: the back image holds the pier, the deck and its surface
// and the far railing; the front image the near railing, drawn over
// the vehicles on the deck.
ArtImage PaintDeck(bool alongX, bool road, bool front) {
    SpanPicture s(alongX);
    const uint32_t colour = road ? kStone : kSteel;
    const float lo = 0.5f - kDeckHalf, hi = 0.5f + kDeckHalf;
    if (!front) {
        s.Box(0.4f, 0.4f, 0.6f, 0.6f, 0, kDeckLift - 6, kStone);
        s.Box(0, lo, 1, hi, kDeckLift - 6, kDeckLift, colour);
        PaintSurface(s, road, 0, 1, kDeckLift, kDeckLift);
        PaintRailing(s, lo, 0, 1, kDeckLift, kDeckLift, colour);
    } else {
        PaintRailing(s, hi, 0, 1, kDeckLift, kDeckLift, colour);
    }
    return s.Finish();
}

// The side truss of a long track deck at c: top and bottom chords with a
// post and a diagonal every half tile.
void PaintTruss(SpanPicture& s, float c, float length, uint32_t colour) {
    constexpr float kTrussTop = kDeckLift + 24;
    const float ends = 0.15f;
    s.Stroke(s.At(ends, c, kTrussTop), s.At(length - ends, c, kTrussTop), 2.5f, colour);
    s.Stroke(s.At(0, c, kDeckLift + 1), s.At(length, c, kDeckLift + 1), 2.5f, colour);
    s.Stroke(s.At(0, c, kDeckLift), s.At(ends, c, kTrussTop), 2.0f, colour);
    s.Stroke(s.At(length, c, kDeckLift), s.At(length - ends, c, kTrussTop), 2.0f, colour);
    const int32_t panels = int32_t(length * 2.0f + 0.5f);
    for (int32_t i = 0; i <= panels; ++i) {
        const float a = ends + (length - 2 * ends) * float(i) / float(panels);
        s.Stroke(s.At(a, c, kDeckLift), s.At(a, c, kTrussTop), 1.5f, colour);
        if (i < panels) {
            const float next = ends + (length - 2 * ends) * float(i + 1) / float(panels);
            const bool rising = i < panels / 2;
            s.Stroke(s.At(rising ? a : next, c, kDeckLift), s.At(rising ? next : a, c, kTrussTop), 1.5f,
                     colour);
        }
    }
}

// A stone arch under a long road deck, spanning between its piers, on the
// face at c: the spandrel between the arch and the deck.
void PaintArch(SpanPicture& s, float c, float a0, float a1, uint32_t colour) {
    constexpr int32_t kSteps = 24;
    const float rise = kDeckLift - 12;
    std::vector<Point> face{s.At(a0, c, kDeckLift - 6), s.At(a1, c, kDeckLift - 6)};
    for (int32_t i = kSteps; i >= 0; --i) {
        const float t = float(i) / kSteps;
        face.push_back(s.At(a0 + (a1 - a0) * t, c, rise * 4 * t * (1 - t)));
    }
    s.Fill(face, colour);
}

// The long deck module of `tiles` tiles: piers at both ends carrying one
// span, a track's between trusses, a road's on a stone arch. The back
// image holds the piers, the deck, its surface and the far side; the
// front image the near truss or railing, drawn over the vehicles.
ArtImage PaintLongDeck(bool alongX, bool road, bool front, int32_t tiles) {
    SpanPicture s(alongX, tiles);
    const uint32_t colour = road ? kStone : kSteel;
    const float lo = 0.5f - kDeckHalf, hi = 0.5f + kDeckHalf;
    const float length = float(tiles);
    if (!front) {
        for (float a : {0.5f, length - 0.5f})
            s.Box(a - 0.12f, 0.35f, a + 0.12f, 0.65f, 0, kDeckLift - 6, kStone);
        if (road)
            PaintArch(s, lo, 0.62f, length - 0.62f, Shade(kStone, 70));
        else
            PaintTruss(s, lo, length, Shade(colour, 85));
        s.Box(0, lo, length, hi, kDeckLift - 6, kDeckLift, colour);
        if (road)
            PaintArch(s, hi, 0.62f, length - 0.62f, Shade(kStone, 86));
        PaintSurface(s, road, 0, length, kDeckLift, kDeckLift);
        PaintRailing(s, lo, 0, length, kDeckLift, kDeckLift, colour);
    } else if (road) {
        PaintRailing(s, hi, 0, length, kDeckLift, kDeckLift, colour);
    } else {
        PaintTruss(s, hi, length, colour);
    }
    return s.Finish();
}

// Which side of a piece a picture shows: a piece of two pictures has a
// back one (drawn behind the vehicles on it) and a front one; a piece of
// one picture shows both.
enum class PieceSide { kBack, kFront, kBoth };

// A ramp rising towards the deck in the direction it faces (1 north, 2
// east, 4 south, 8 west): an embankment with walls, and its railings.
ArtImage PaintRamp(int32_t direction, bool road, PieceSide side) {
    const bool alongX = direction == 2 || direction == 8;
    const bool rising = direction == 2 || direction == 4; // towards larger coordinates
    SpanPicture s(alongX);
    const float z0 = rising ? 0 : kDeckLift, z1 = rising ? kDeckLift : 0;
    const float lo = 0.5f - kDeckHalf, hi = 0.5f + kDeckHalf;
    const uint32_t colour = road ? kStone : kSteel;
    if (side != PieceSide::kFront) {
        s.Side(lo, 0, 1, z0, z1, 0, Shade(kStone, 90));
        if (rising)
            s.Fill({s.At(1, lo, 0), s.At(1, hi, 0), s.At(1, hi, kDeckLift), s.At(1, lo, kDeckLift)},
                   Shade(kStone, 62));
        s.Side(hi, 0, 1, z0, z1, 0, Shade(kStone, 80));
        s.Quad(0, lo, 1, hi, z0, z1, Shade(kStone, 110));
        PaintSurface(s, road, 0, 1, z0, z1);
        PaintRailing(s, lo, 0, 1, z0, z1, colour);
    }
    if (side != PieceSide::kBack)
        PaintRailing(s, hi, 0, 1, z0, z1, colour);
    return s.Finish();
}

// A tunnel portal facing into the ground in its direction: the back image
// the cutting's floor and far wall with the portal's wall at its inner
// end, the front image the near wall.
ArtImage PaintPortal(int32_t direction, bool road, bool front) {
    const bool alongX = direction == 2 || direction == 8;
    const bool inward = direction == 2 || direction == 4; // the tunnel lies towards larger coordinates
    SpanPicture s(alongX, 1, kTunnelBelow);
    const float lo = 0.5f - kDeckHalf, hi = 0.5f + kDeckHalf;
    const float inner = inward ? 0.85f : 0.15f, outer = inward ? 0.0f : 1.0f;
    const float depth = -16.0f;
    if (!front) {
        s.Quad(outer, lo, inner, hi, 0, depth, Shade(kStone, 60));
        PaintSurface(s, road, outer, inner, 0, depth);
        s.Side(lo, std::min(outer, inner), std::max(outer, inner), 4, 4, inward ? 0 : depth, kStone);
        // The portal's wall across the run with its dark mouth, and the
        // hill over it.
        const float a0 = std::min(inner, inner + (inward ? 0.15f : -0.15f));
        const float a1 = std::max(inner, inner + (inward ? 0.15f : -0.15f));
        s.Box(a0, 0.02f, a1, 0.98f, depth, 22, kStone);
        if (!inward)
            s.Fill({s.At(a1, lo + 0.06f, depth), s.At(a1, hi - 0.06f, depth), s.At(a1, hi - 0.06f, 14),
                    s.At(a1, 0.5f, 18), s.At(a1, lo + 0.06f, 14)},
                   kDark);
        s.Box(a0 + 0.02f, 0.06f, a1 - 0.02f, 0.94f, 22, 26, kGrass);
    } else {
        s.Side(hi, std::min(outer, inner), std::max(outer, inner), 4, 4, 0, Shade(kStone, 80));
    }
    return s.Finish();
}

// A buffer stop closing a track that comes in over the tile's edge in the
// direction (0 up, 1 right, 2 down, 3 left): rails on their bed up to a
// beam on two posts, its buffers towards the track.
ArtImage PaintBufferStop(int32_t direction) {
    constexpr uint32_t kBed = 0xFFA09888u;
    constexpr uint32_t kBeam = 0xFFC83228u;
    const bool alongX = direction == 1 || direction == 3;
    const bool fromLarger = direction == 1 || direction == 2; // the track lies towards larger coordinates
    SpanPicture s(alongX);
    const float edge = fromLarger ? 1.0f : 0.0f, stop = fromLarger ? 0.3f : 0.7f;
    const float a0 = std::min(edge, stop), a1 = std::max(edge, stop);
    s.Quad(a0, 0.26f, a1, 0.74f, 0, 0, kBed);
    for (int i = 0; i < 4; ++i) {
        const float t0 = (float(i) + 0.3f) / 4, t1 = (float(i) + 0.7f) / 4;
        s.Quad(a0 + (a1 - a0) * t0, 0.3f, a0 + (a1 - a0) * t1, 0.7f, 1, 1, kSleeper);
    }
    for (float c : {0.38f, 0.62f})
        s.Quad(a0, c - 0.02f, a1, c + 0.02f, 1, 1, kRail);
    // The posts stand behind the beam, seen from the track.
    const float back = fromLarger ? stop - 0.12f : stop + 0.04f;
    for (float c : {0.36f, 0.64f})
        s.Box(back, c - 0.03f, back + 0.08f, c + 0.03f, 0, 14, kDark);
    const float beam = fromLarger ? stop - 0.04f : stop;
    s.Box(beam, 0.28f, beam + 0.04f, 0.72f, 8, 16, kBeam);
    s.Box(beam, 0.28f, beam + 0.04f, 0.72f, 11, 13, kMarking);
    const float buffer = fromLarger ? stop : stop - 0.06f;
    for (float c : {0.36f, 0.64f})
        s.Box(buffer, c - 0.04f, buffer + 0.06f, c + 0.04f, 9, 15, kSteel);
    return s.Finish();
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintTrackEnds() {
    std::vector<std::pair<std::string, ArtImage>> out;
    for (int32_t direction = 0; direction < kTurns; ++direction) {
        char name[64];
        std::snprintf(name, sizeof name, "gfx/routes/%03d_0_00_%02d_00_trackend.tga",
                      TrackEndPiece::kGraphicNumber, direction);
        out.emplace_back(name, PaintBufferStop(direction));
    }
    return out;
}

std::vector<std::pair<std::string, ArtImage>> PaintBridges() {
    std::vector<std::pair<std::string, ArtImage>> out;
    std::set<std::pair<int32_t, int32_t>> done; // (picture number, frame)
    auto add = [&](int32_t number, int32_t frame, int32_t field, ArtImage image) {
        char name[64];
        std::snprintf(name, sizeof name, "gfx/routes/%03d_0_%02d_%02d_00_span.tga", number, frame, field);
        out.emplace_back(name, std::move(image));
    };
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge == 0)
            continue;
        const bool road = r->RouteType == 2;
        const bool tunnel = r->IsBridge == 2;
        const RouteBuilderRow* ramp = RouteBuilderTable::Find(r->RampIndex);
        // The deck of a bridge; a tunnel's inside is not drawn. A deck's
        // first frame stands on the piece's near edge and the next on its
        // far edge: the front image first, so that it covers the vehicles
        // on the deck, and the back image behind them.
        if (!tunnel && r->GfxIndex > 0 && done.insert({r->GfxIndex, 0}).second)
            for (int32_t orientation : {5, 10})
                for (int32_t part : {0, 1}) {
                    add(r->GfxIndex, part, orientation, PaintDeck(orientation == 10, road, part == 0));
                    add(r->GfxIndex, kLongDeckFrame + part, orientation,
                        PaintLongDeck(orientation == 10, road, part == 0, kLongDeckTiles));
                }
        if (!ramp || ramp->GfxIndex <= 0 || !done.insert({ramp->GfxIndex, r->RampModule}).second)
            continue;
        // A tunnel's ramp is its portal; a bridge's ramp of a bridge row has
        // a near image of its own too.
        const bool portal = tunnel && ramp->IsBridge == 0;
        if (tunnel && !portal)
            continue;
        // The tile at each end of a span, before its ramp or portal, carries
        // the ramp row as its way on the ground: its atlas shows that way,
        // road or track. A span that ends in a way of its own keeps that
        // way's atlas.
        if (ramp->IsBridge != 0 || ramp->ConstructionCost <= 0) {
            char atlas[64];
            std::snprintf(atlas, sizeof atlas, "gfx/routes/%03d_0_00_00_00_way.tga", ramp->GfxIndex);
            out.emplace_back(atlas, PaintRouteAtlas(*ramp));
        }
        // Of two pictures the first is the front one, as for decks.
        const int32_t images = portal || ramp->IsBridge != 0 ? 2 : 1;
        for (int32_t direction : {1, 2, 4, 8})
            for (int32_t part = 0; part < images; ++part) {
                const PieceSide side = images == 1 ? PieceSide::kBoth
                                       : part == 0 ? PieceSide::kFront
                                                   : PieceSide::kBack;
                add(ramp->GfxIndex, r->RampModule + part, direction,
                    portal ? PaintPortal(direction, road, side == PieceSide::kFront)
                           : PaintRamp(direction, road, side));
            }
    }
    return out;
}

} // namespace mdtool::art

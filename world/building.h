// Buildings: map objects of category 1 with a rectangular footprint of
// tiles that they place on the tile map and take away again when they die.
#pragma once

#include "files/record_layout.h"
#include "world/map_object.h"
#include "world/static_object_services.h"
#include "world/tile_point.h"

#include <cstdint>

// A building's own record ("bld1"): its size in tiles.
#define MD_BUILDING_FIELDS(F)                                                                                \
    F(int32_t, width_, 0)                                                                                    \
    F(int32_t, height_, 4)

class Building : public MapObject {
public:
    Building() : MapObject(kCategoryBuilding, 0) {}
    explicit Building(int32_t subtype) : MapObject(kCategoryBuilding, subtype) {}
    // Resets the footprint tiles that still name this building.
    ~Building() override;

    const Building* AsBuilding() const final { return this; }
    // A building of a class without an Update of its own (a station, a
    // mountain) has nothing to do in one, so it rests from its first; a
    // class that adds an Update says when it rests.
    bool RestsAfterUpdate() const override { return true; }

    void Serialize() override;

    // Stores subtype, position and size, then places the footprint: force
    // places without testing, otherwise only on a free area. False when the
    // tile map refused the footprint (the fields are set all the same).
    bool Place(int32_t x, int32_t y, int32_t subtype, int32_t width, int32_t height, uint8_t force);
    virtual void Draw() {}

    // Hands the building to the sound system as a source (special buildings
    // and factories).
    virtual void OfferSound(int32_t a) { (void)a; }
    // The picture the building is drawn with; set -1 for none.
    virtual SpriteRef GetGraphic() const { return {-1, 0, 0}; }

    int32_t GetValue() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // Distance of the footprints' centres; 100000000 for no building.
    float DistanceTo(const Building* other) const;
    int32_t GetBuildingSubtype() const { return GetSubtype(); }
    TilePoint GetCentre() const;

protected:
    // The saved record's field table (building.cpp).
    friend struct BuildingRecordFields;
    // The "bld1" chunk.
    void SerializeBuildingChunk();

    int32_t value_ = 0;
    MD_BUILDING_FIELDS(MD_RECORD_MEMBER)
};

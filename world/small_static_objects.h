// Two small buildings placed by the construction dialogs: the water tower,
// which costs its owner every month, and the track end piece, one image of
// route furniture. Both may stand provisionally while the player is still
// constructing and become final when the construction is committed.
#pragma once

#include "files/record_layout.h"
#include "world/building.h"
#include "world/static_object_services.h"

#include <cstdint>

class WaterTower : public Building {
public:
    static constexpr int32_t kSubtype = 7;
    static constexpr int32_t kGraphicNumber = 99;

    WaterTower() : Building(kSubtype) { typeIndex_ = kGraphicNumber; }

    // Charges the running cost of WaterTower row 0 to a final tower's owner.
    void OnNewMonth() override;
    // Only the base chunks: a loaded tower is final.
    void Serialize() override { Building::Serialize(); }
    SpriteRef GetGraphic() const override { return {10, typeIndex_, 0}; }

    bool IsProvisional() const { return provisional_ != 0; }
    void SetProvisional(bool provisional) { provisional_ = provisional ? 1 : 0; }
    bool IsUnderConstruction() const override { return IsProvisional(); }

private:
    uint8_t provisional_ = 0;
};

// The track end piece's record: its two name fields, the first a byte kept
// in a whole word and saved as such, and whether it stands provisionally.
#define MD_TRACK_END_PIECE_FIELDS(F)                                                                         \
    F(uint32_t, nameFieldA_, 0)                                                                              \
    F(uint32_t, nameFieldB_, 4)                                                                              \
    F(uint32_t, provisional_, 8)

class TrackEndPiece : public Building {
public:
    static constexpr int32_t kSubtype = 10;
    static constexpr int32_t kGraphicNumber = 400;

    TrackEndPiece() : Building(kSubtype) { typeIndex_ = kGraphicNumber; }

    void Serialize() override;
    SpriteRef GetGraphic() const override;

    uint32_t GetNameFieldA() const { return nameFieldA_; }
    uint32_t GetNameFieldB() const { return nameFieldB_; }
    void SetNameFields(uint8_t a, uint32_t b) {
        nameFieldA_ = a;
        nameFieldB_ = b;
    }
    bool IsProvisional() const { return provisional_ != 0; }
    void SetProvisional(bool provisional) { provisional_ = provisional ? 1 : 0; }
    bool IsUnderConstruction() const override { return IsProvisional(); }

private:
    // The saved record's field table.
    friend struct TrackEndPieceRecordFields;
    MD_TRACK_END_PIECE_FIELDS(MD_RECORD_MEMBER)
};

void ClearWaterTowerTable();

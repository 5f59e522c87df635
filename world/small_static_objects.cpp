/*
 * Charges a water tower's monthly cost, and stores and pictures the track end piece. The cost
 * leaves the owner's account first and then goes, as the same negative amount, to the optional
 * display at the tile. The end piece transfers its building data before its own record, so both
 * directions follow that order.
 */
#include "world/small_static_objects.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/player.h"
#include "world/prices.h"

namespace {
constexpr uint32_t kTagEndPiece = ChunkTag("buf1");
constexpr uint32_t kSmallStaticObjectsTags[] = {kTagEndPiece};
} // namespace

void WaterTower::OnNewMonth() {
    if (provisional_)
        return;
    // A tower whose owner is gone costs nobody anything.
    Player* player = GetPlayer(GetWorld(), uint32_t(owner_));
    if (!player)
        return;
    const int32_t cost = GetWaterTowerBaseCosts(0);
    player->Pay(-int64_t(cost), 2, 1);
    if (GetWorld().staticServices.showAmountAtTile)
        GetWorld().staticServices.showAmountAtTile(x_, y_, -int64_t(cost));
}

struct TrackEndPieceRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(TrackEndPiece, 12, MD_TRACK_END_PIECE_FIELDS);
    // Three 4-byte fields at 0, 4 and 8 fill the 12 bytes.
    static_assert(kLayout.FieldsCoverEveryByte());
};

void TrackEndPiece::Serialize() {
    Building::Serialize();
    TrackEndPieceRecordFields::kLayout.TransferTagged(kSmallStaticObjectsTags, {kTagEndPiece}, *this);
}

SpriteRef TrackEndPiece::GetGraphic() const {
    SpriteRef sprite{8, kGraphicNumber, 0};
    // A loaded word can exceed a byte: 0x141 is cut to 0x41 here.
    sprite.nameFieldA = int32_t(nameFieldA_ & 0xFFu);
    sprite.nameFieldB = int32_t(nameFieldB_);
    return sprite;
}

void ClearWaterTowerTable() {
    WaterTowerTable::Clear();
}

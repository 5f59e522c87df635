/*
 * Fills a fixed 296-byte block with a snapshot of the game, turns it into message bytes and back,
 * and compares two such blocks. The constructor writes each value at its offset in little-endian
 * order, so the bytes are the same on every machine and can be sent and compared without
 * conversion. ReadMessage checks the header, then hands the rest to ReadPayload; the getters
 * decode values from the block on demand. What belongs to one peer alone lies behind the compared
 * part.
 */
#include "gameloop/out_of_sync_check.h"

#include "gameloop/game.h"
#include "platform/endian.h"
#include "world/player.h"

#include <cstring>

OutOfSyncCheck::OutOfSyncCheck() = default;

OutOfSyncCheck::OutOfSyncCheck(Game& game, const char* source, uint32_t line, const char* text) {
    WorldScope scope(game.GetWorld());
    uint8_t* p = payload_.data();
    plat::StoreLE32(p + kRandomAt, game.Random().Next());
    // Read once, so that the time and the number derived from it agree: a time of 125000 ms gives
    // number 2.
    const uint32_t time = game.Clock().GetTime();
    // The check's number is its place in the game, the same on every peer
    // whenever it joined and whatever else runs in the process.
    plat::StoreLE32(p + kSequenceAt, time / kPeriodMs);
    PutText(kSourceAt, kSourceSize, source);
    plat::StoreLE32(p + kLineAt, line);
    plat::StoreLE32(p + kTimeAt, time);
    for (uint32_t slot = 0; slot < kCompanySlotCount; ++slot) {
        const Player* player = GetPlayer(game.GetWorld(), slot);
        // A slot without a company stores 0. The cast keeps the bits of a negative balance, and
        // GetMoney casts them back.
        plat::StoreLE64(p + kMoneyAt + 8 * slot, uint64_t(player ? player->GetMoney() : 0));
    }
    const uint8_t localSlot = LocalPlayerSlot(game.GetWorld());
    const Player* local = localSlot < kCompanySlotCount ? GetPlayer(game.GetWorld(), localSlot) : nullptr;
    // The local slot and company name differ between peers. Both are stored past the compared
    // words, so they cause no mismatch.
    if (local) {
        PutText(kCompanyAt, kCompanySize, local->GetCompanyName().c_str());
        plat::StoreLE32(p + kLocalSlotAt, localSlot);
    } else {
        plat::StoreLE32(p + kLocalSlotAt, kNoLocalPlayer);
    }
    PutText(kTextAt, kTextSize, text);
    plat::StoreLE32(p + kPlayerCountAt, game.Session().GetSessionPlayerCount());
}

void OutOfSyncCheck::PutText(uint32_t at, uint32_t size, const char* text) {
    // At most size - 1 characters: the field always ends in a zero.
    const size_t length = text ? strnlen(text, size - 1) : 0;
    // The whole field is cleared first, since Compare also covers the bytes behind the source
    // text's end.
    std::memset(payload_.data() + at, 0, size);
    if (length > 0)
        std::memcpy(payload_.data() + at, text, length);
}

uint32_t OutOfSyncCheck::Word(uint32_t at) const {
    return plat::LoadLE32(payload_.data() + at);
}

int64_t OutOfSyncCheck::GetMoney(uint32_t slot) const {
    if (slot >= kCompanySlotCount)
        return 0;
    return int64_t(plat::LoadLE64(payload_.data() + kMoneyAt + 8 * slot));
}

std::string OutOfSyncCheck::Field(uint32_t at, uint32_t size) const {
    // Testing the offset first keeps the subtraction from wrapping: at offset 284 a size of 12
    // passes and 13 gives an empty string.
    if (at >= kPayloadSize || size > kPayloadSize - at)
        return {};
    const char* begin = reinterpret_cast<const char*>(payload_.data() + at);
    // A received field may lack its zero; the length then stops at the field's size.
    return std::string(begin, strnlen(begin, size));
}

bool OutOfSyncCheck::WritePayload(std::vector<uint8_t>& out) const {
    out.assign(payload_.begin(), payload_.end());
    return true;
}

bool OutOfSyncCheck::ReadPayload(const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr || size != kPayloadSize)
        return false;
    std::memcpy(payload_.data(), bytes, kPayloadSize);
    return true;
}

bool OutOfSyncCheck::ReadMessage(const uint8_t* message, uint32_t size) {
    if (message == nullptr || size != kMessageSize)
        return false;
    // The header holds the message kind in bytes 0 to 3, the player's slot in byte 4 and the
    // command type in bytes 6 and 7.
    if (plat::LoadLE32(message) != kMessageKindCommand || plat::LoadLE16(message + 6) != kTypeId)
        return false;
    if (message[4] >= kCompanySlotCount)
        return false;
    if (!ReadPayload(message + kGameMessageHeaderSize, kPayloadSize))
        return false;
    SetPlayerId(message[4]);
    return true;
}

bool OutOfSyncCheck::Compare(const OutOfSyncCheck& other) const {
    // 30 words are 120 bytes, ending where the company name starts. The source text and line are
    // among them, so checks made at different places in the code differ.
    return std::memcmp(payload_.data(), other.payload_.data(), kComparedWords * 4) == 0;
}

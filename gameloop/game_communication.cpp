/*
 * Converts the host's time record to and from its 20 little-endian bytes and wraps a state block
 * in its header for sending. Reading checks the values as well as the size and kind.
 */
#include "gameloop/game_communication.h"

#include "platform/endian.h"

#include <bit>
#include <cmath>

bool ReadNetTimeRecord(const uint8_t* bytes, uint32_t size, NetTimeRecord& record) {
    if (bytes == nullptr || size != kNetTimeMessageSize || plat::LoadLE32(bytes) != kNetKindTime)
        return false;
    // Decoded into a local first, so a rejected message leaves the caller's record as it was.
    NetTimeRecord read;
    read.gameTime = plat::LoadLE32(bytes + 4);
    read.allowedTime = plat::LoadLE32(bytes + 8);
    read.speed = std::bit_cast<float>(plat::LoadLE32(bytes + 12));
    read.inSync = plat::LoadLE32(bytes + 16);
    // The finite test is needed for NaN, which would pass both range comparisons because each is
    // false for it.
    if (!std::isfinite(read.speed) || read.speed < 0.0f || read.speed > kLargestNetSpeedFactor)
        return false;
    if (read.inSync > 1 || read.allowedTime < read.gameTime)
        return false;
    record = read;
    return true;
}

void WriteNetTimeRecord(const NetTimeRecord& record, uint8_t (&bytes)[kNetTimeMessageSize]) {
    plat::StoreLE32(bytes, kNetKindTime);
    plat::StoreLE32(bytes + 4, record.gameTime);
    plat::StoreLE32(bytes + 8, record.allowedTime);
    plat::StoreLE32(bytes + 12, std::bit_cast<uint32_t>(record.speed));
    plat::StoreLE32(bytes + 16, record.inSync);
}

bool GameCommunication::SendStateBlock(const uint8_t* bytes, uint32_t size) {
    // A block of 100 bytes gives a message of 108.
    std::vector<uint8_t> message(kNetStateBlockHeaderSize + size);
    plat::StoreLE32(message.data(), kNetKindStateBlock);
    plat::StoreLE32(message.data() + 4, size);
    for (uint32_t i = 0; i < size; ++i)
        message[kNetStateBlockHeaderSize + i] = bytes[i];
    return Send(message.data(), uint32_t(message.size()));
}

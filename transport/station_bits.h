// Small station helpers shared by the station's rooms: the rotation
// check and the cutting of a name to its saved length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace station_bits {

inline bool IsRotationBit(uint32_t rotation) {
    return rotation == 1 || rotation == 2 || rotation == 4 || rotation == 8;
}

// The longest prefix of at most max bytes that does not end inside a UTF-8
// sequence.
inline std::string CutName(std::string_view name, size_t max) {
    size_t end = std::min(name.find('\0'), name.size());
    if (end > max) {
        end = max;
        // Back off over continuation bytes to the lead byte, and drop the
        // lead byte too when its sequence does not fit.
        size_t lead = end;
        while (lead > 0 && (uint8_t(name[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && uint8_t(name[lead - 1]) >= 0xC0) {
            const uint8_t b = uint8_t(name[lead - 1]);
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (lead - 1 + length > end)
                end = lead - 1;
        }
    }
    return std::string(name.substr(0, end));
}

} // namespace station_bits

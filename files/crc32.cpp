#include "files/crc32.h"

#include <array>

#include "platform/endian.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;
constexpr int kSlices = 16;

using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

// Table k advances the CRC over a byte followed by k zero bytes, so that a
// block of sixteen bytes is folded in with sixteen independent lookups.
constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

// The lookups for one 32-bit word whose first byte lies `ahead` bytes
// before the end of the block.
inline uint32_t Fold(uint32_t word, int ahead) {
    return kTables[ahead][word & 0xFF] ^ kTables[ahead - 1][(word >> 8) & 0xFF] ^
           kTables[ahead - 2][(word >> 16) & 0xFF] ^ kTables[ahead - 3][word >> 24];
}

// Advances the register c (not inverted) over n bytes at p, sixteen at a time.
uint32_t SliceBytes(uint32_t c, const uint8_t* p, size_t n) {
    while (n >= kSlices) {
        c = Fold(plat::LoadLE32(p) ^ c, 15) ^ Fold(plat::LoadLE32(p + 4), 11) ^
            Fold(plat::LoadLE32(p + 8), 7) ^ Fold(plat::LoadLE32(p + 12), 3);
        p += kSlices;
        n -= kSlices;
    }
    while (n-- > 0)
        c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return c;
}

#if defined(__x86_64__)

// Carry-less multiplication folds four 16-byte lanes at a time, 64 bytes
// ahead, then the lanes into one; the 16 bytes left are congruent to all
// that was folded, so the tables finish from a register of 0. Several times
// as fast as the tables on the large files a save makes.
using Lane = __m128i;

[[gnu::target("pclmul,sse4.1")]] inline Lane FoldLane(Lane x, Lane k, Lane next) {
    const Lane low = _mm_clmulepi64_si128(x, k, 0x00);
    const Lane high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

[[gnu::target("pclmul,sse4.1")]] uint32_t FoldBytes(uint32_t c, const uint8_t* p, size_t n) {
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const Lane*>(at)); };
    // x^(4*128+32) and x^(4*128-32) mod P, then the same for one lane,
    // bit-reflected (the low half multiplies the lane's low half).
    const Lane by4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const Lane by1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    Lane x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int32_t(c)));
    Lane x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = FoldLane(x0, by4, load(p));
        x1 = FoldLane(x1, by4, load(p + 16));
        x2 = FoldLane(x2, by4, load(p + 32));
        x3 = FoldLane(x3, by4, load(p + 48));
    }
    Lane x = FoldLane(x0, by1, x1);
    x = FoldLane(x, by1, x2);
    x = FoldLane(x, by1, x3);
    for (; n >= 16; p += 16, n -= 16)
        x = FoldLane(x, by1, load(p));
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<Lane*>(rest), x);
    return SliceBytes(SliceBytes(0, rest, 16), p, n);
}

// The same folding 32 bytes a lane, four lanes (128 bytes) at a time, where
// the processor multiplies both halves of a 256-bit register at once; the
// eight 16-byte parts are then folded into one in their order.
using WideLane = __m256i;

[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] inline WideLane FoldWideLane(WideLane x, WideLane k,
                                                                              WideLane next) {
    const WideLane low = _mm256_clmulepi64_epi128(x, k, 0x00);
    const WideLane high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

[[gnu::target("avx2")]] inline WideLane LoadWide(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const WideLane*>(at));
}

// n at least 128.
[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] uint32_t FoldBytesWide(uint32_t c, const uint8_t* p,
                                                                        size_t n) {
    // x^(8*128+32) and x^(8*128-32) mod P, bit-reflected, for each half.
    const WideLane by8 = _mm256_set_epi64x(0x014a7fe880, 0x01e88ef372, 0x014a7fe880, 0x01e88ef372);
    const Lane by1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    WideLane x[4] = {_mm256_xor_si256(LoadWide(p), _mm256_setr_epi32(int32_t(c), 0, 0, 0, 0, 0, 0, 0)),
                     LoadWide(p + 32), LoadWide(p + 64), LoadWide(p + 96)};
    p += 128;
    n -= 128;
    for (; n >= 128; p += 128, n -= 128)
        for (int i = 0; i < 4; ++i)
            x[i] = FoldWideLane(x[i], by8, LoadWide(p + 32 * i));
    Lane folded = _mm256_castsi256_si128(x[0]);
    folded = FoldLane(folded, by1, _mm256_extracti128_si256(x[0], 1));
    for (int i = 1; i < 4; ++i) {
        folded = FoldLane(folded, by1, _mm256_castsi256_si128(x[i]));
        folded = FoldLane(folded, by1, _mm256_extracti128_si256(x[i], 1));
    }
    for (; n >= 16; p += 16, n -= 16)
        folded = FoldLane(folded, by1, _mm_loadu_si128(reinterpret_cast<const Lane*>(p)));
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<Lane*>(rest), folded);
    return SliceBytes(SliceBytes(0, rest, 16), p, n);
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasWideCarrylessMultiply() {
    static const bool has =
        HasCarrylessMultiply() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

#endif

} // namespace

uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
#if defined(__x86_64__)
    // Short runs are as quick through the tables.
    if (data.size() >= 1024 && HasWideCarrylessMultiply())
        return ~FoldBytesWide(~crc, data.data(), data.size());
    if (data.size() >= 256 && HasCarrylessMultiply())
        return ~FoldBytes(~crc, data.data(), data.size());
#endif
    return ~SliceBytes(~crc, data.data(), data.size());
}

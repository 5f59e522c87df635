/*
 * Supplies the map view's colours, lookup tables and saved overlay and water values. The settings
 * and saved values sit in a state object attached to a world, while the colour caches, variation
 * words and building animations are statics shared by the whole program. Colours are packed from
 * the database tables on first request and then served from the cache until it is marked as not
 * built. An object's colour goes from highlight to owner, through the owner's visibility switch
 * and player record, and ends in that cache. The terrain variations hold zeros until
 * InitMapViewTables has run.
 */
#include "view/map_view_state.h"

#include "data/generated/terrain_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "view/random_table.h"
#include "world/map_object.h"
#include "world/player.h"
#include "world/yearly_modifiers.h"

#include <cmath>

namespace {

constexpr uint32_t kWindowPart1Tag = ChunkTag("WP1");
constexpr uint32_t kWindowPart2Tag = ChunkTag("WP2");
constexpr uint32_t kWaterBlockBytes = WaterAnimation::kBytes * kWaterAnimationCount;

float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// A number of a colour list truncated toward zero; -1 for a missing one.
uint32_t ColourNumber(const ValueTable& table, uint32_t i) {
    // A list of one row is indexed through the first argument and other shapes through the second,
    // so a colour may be laid out either way.
    const float value = table.RowCount() == 1 ? table.CellOr(i, 0, -1.0f) : table.CellOr(0, i, -1.0f);
    // Converting a float outside the int32_t range is undefined, so such values, infinities and
    // NaN give all ones, the same result as a missing cell.
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f)
        return 0xFFFFFFFFu;
    return uint32_t(int32_t(value));
}

struct ColourCaches {
    // These defaults stay in use while the colour table lacks any of its five rows.
    std::array<uint32_t, kPlayerColourCount> players{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                                     0xFFFF00FFu};
    bool playersBuilt = false;
    std::array<uint32_t, 64> water{};
    uint32_t waterRows = 0;
    bool waterBuilt = false;
};

ColourCaches& Caches() {
    static ColourCaches caches;
    return caches;
}

std::array<uint32_t, 2048>& Variations() {
    static std::array<uint32_t, 2048> table{};
    return table;
}

} // namespace

// Works on a copy, so the record keeps its loaded values and a later save writes those back.
WaterAnimation WaterAnimation::Sanitised() const {
    WaterAnimation s = *this;
    s.periodA = periodA ? periodA : 1;
    s.periodB = periodB ? periodB : 1;
    for (float* f : {&s.shiftAU, &s.shiftAV, &s.shiftBU, &s.shiftBV, &s.waveAStepX, &s.waveAStepY,
                     &s.waveBStepX, &s.waveBStepY, &s.amplitudeX, &s.amplitudeY, &s.turnsA, &s.turnsB})
        *f = Finite(*f);
    return s;
}

bool MapViewState::SetPlayerColourShown(uint32_t p, bool on) {
    if (p >= kPlayerColourCount)
        return false;
    const uint8_t value = on ? 1 : 0;
    // Setting the value it already has succeeds without asking for a redraw.
    if (colourShown[p] != value) {
        colourShown[p] = value;
        RequestPartialRedraw();
    }
    return true;
}

bool MapViewState::Serialize() {
    static constexpr uint32_t kTags[] = {kWindowPart1Tag, kWindowPart2Tag};
    bool ok = true;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (tag == kWindowPart1Tag) {
            TransferSizedValue(overlayFrame);
            TransferSizedValue(overlaySet);
        } else if (tag == kWindowPart2Tag) {
            uint8_t block[kWaterBlockBytes] = {};
            // The current records are packed when loading too, as the base the saved bytes
            // overwrite. If only 144 bytes were stored, records 0 and 1 change and 2 to 7 unpack
            // to what they held.
            for (uint32_t i = 0; i < kWaterAnimationCount; ++i)
                kWaterAnimationLayout.Store(
                    water[i], std::span(block + i * WaterAnimation::kBytes, WaterAnimation::kBytes));
            TransferSized(block, kWaterBlockBytes);
            // A short block keeps the tail it had.
            if (StreamMode() == kStreamLoad)
                for (uint32_t i = 0; i < kWaterAnimationCount; ++i)
                    kWaterAnimationLayout.Load(
                        std::span(block + i * WaterAnimation::kBytes, WaterAnimation::kBytes), water[i]);
        }
    });
    ok = !StreamFailed();
    return ok;
}

MapViewState& MapViewOf(World& world) {
    return world.Attached<MapViewState>();
}

uint32_t GetPlayerColour(uint32_t index) {
    ColourCaches& c = Caches();
    if (!c.playersBuilt) {
        // Fewer than five rows keep the colours as they are.
        bool complete = true;
        // All rows are checked before any colour is replaced, so the palette never mixes table
        // colours with older ones.
        for (uint32_t i = 0; i < kPlayerColourCount; ++i)
            complete = complete && PlayerColorTable::Find(int32_t(i)) != nullptr;
        if (complete)
            for (uint32_t i = 0; i < kPlayerColourCount; ++i) {
                const ValueTable& t = PlayerColorTable::Find(int32_t(i))->Color;
                // The numbers go in from the top byte down: 255, 128, 0, 64 pack to 0xFF800040.
                // The first needs no mask because the shift drops its upper bits.
                c.players[i] = ColourNumber(t, 0) << 24 | (ColourNumber(t, 1) & 0xFF) << 16 |
                               (ColourNumber(t, 2) & 0xFF) << 8 | (ColourNumber(t, 3) & 0xFF);
            }
        // Set even when rows were missing, so the table is not searched again until
        // InvalidatePlayerColours.
        c.playersBuilt = true;
    }
    return index < kPlayerColourCount ? c.players[index] : 0xFFFFFFFFu;
}

void InvalidatePlayerColours() {
    Caches().playersBuilt = false;
}

uint32_t GetWaterColour(uint32_t index) {
    ColourCaches& c = Caches();
    if (!c.waterBuilt) {
        // The cache has room for 64 colours; rows past that are not read, and their indices give
        // opaque black.
        const int32_t rows = std::min<int32_t>(WaterColorTable::RowCount(), 64);
        c.waterRows = uint32_t(std::max(rows, 0));
        for (uint32_t i = 0; i < c.waterRows; ++i) {
            const WaterColorRow* row = WaterColorTable::Find(int32_t(i));
            if (!row) {
                c.water[i] = 0xFF000000u;
                continue;
            }
            c.water[i] = 0xFF000000u | (ColourNumber(row->Color, 0) & 0xFF) << 16 |
                         (ColourNumber(row->Color, 1) & 0xFF) << 8 | (ColourNumber(row->Color, 2) & 0xFF);
        }
        c.waterBuilt = true;
    }
    return index < c.waterRows ? c.water[index] : 0xFF000000u;
}

int32_t GetPlayerDrawColour(uint32_t p, bool force, World& world) {
    if (p >= kPlayerColourCount)
        return -1;
    // force overrides only this switch; a bad index or an empty slot still gives -1.
    if (!MapViewOf(world).colourShown[p] && !force)
        return -1;
    // Slot 4 is answered before the player lookup, so it needs no player.
    if (p == 4)
        return int32_t(GetPlayerColour(4));
    WorldScope scope(world);
    const Player* player = GetPlayer(world, p);
    if (!player)
        return -1;
    // The colour follows the player's own index, not the slot: a player in slot 1 with index 3 is
    // drawn in colour 3.
    return int32_t(GetPlayerColour(player->GetColourIndex()));
}

void InitMapViewTables() {
    Caches().water.fill(0xFFFFFFFFu);
    Caches().waterBuilt = false;
    for (uint32_t& word : Variations())
        word = RandomTable();
}

const std::array<uint32_t, 2048>& TerrainVariations() {
    return Variations();
}

const std::array<float, 256>& SineTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        // This is 256 / 2 pi, so entry 64 is about 1 and entry 128 about 0. Entry 256 would repeat
        // entry 0, so an index masked to eight bits continues the wave without a jump.
        const float k = 40.743664f;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = std::sin(float(i) / k);
        return t;
    }();
    return table;
}

const std::array<ZoomLayoutRect, 26>& GetZoomLayoutRecord(int32_t variant) {
    static const std::array<std::array<ZoomLayoutRect, 26>, 3> records = [] {
        std::array<std::array<ZoomLayoutRect, 26>, 3> r{};
        for (int32_t v = 0; v < 3; ++v) {
            const int32_t c = 64 >> v;
            for (int32_t k = 1; k <= 16; ++k) {
                ZoomLayoutRect& e = r[size_t(v)][size_t(k)];
                // For variant 1 the cells are 32 pixels, and k = 7 gives column 2, row 1: left 64,
                // top 32, right 96, bottom 64.
                e.left = ((k - 1) % 4) * c;
                e.top = ((k - 1) / 4) * c;
                e.right = e.left + c;
                e.bottom = e.top + c;
            }
            // Copied after the loop, since entry 16 is filled last.
            r[size_t(v)][0] = r[size_t(v)][16];
        }
        return r;
    }();
    return records[size_t(std::clamp(variant, 0, 2))];
}

int32_t GetObjectOwnerColour(const MapObject& object, World& world) {
    // A highlight comes before the kind and owner, so it also shows on objects whose company
    // colour is hidden.
    if (const uint32_t highlight = object.GetHighlight()) {
        WorldScope scope(world);
        return int32_t(GetHighlightColor(highlight));
    }
    const int32_t owner = object.GetOwner();
    const auto ownerColour = [&] {
        return owner >= 0 && owner < int32_t(kPlayerColourCount)
                   ? GetPlayerDrawColour(uint32_t(owner), false, world)
                   : -1;
    };
    switch (object.GetSubtype()) {
    case 0:
    case 6:
    case 8:
    case 9:
        return ownerColour();
    case 2:
    case 7:
    case 10:
        // A station, water tower or track end still being built shows so.
        return object.IsUnderConstruction() ? int32_t(GetRouteUnderConstructionColor()) : ownerColour();
    case 1: {
        // A site under construction fades in; a hidden owner leaves white
        // under the alpha.
        const int32_t c = ownerColour();
        // Alpha 0x80 over owner colour 0xFF0000FF gives 0x800000FF; a hidden owner gives
        // 0x80FFFFFF, which equals -1 only at alpha 255.
        return int32_t(uint32_t(object.GetDrawAlpha()) << 24 | (uint32_t(c) & 0x00FFFFFFu));
    }
    default:
        return -1;
    }
}

std::map<const TiledImage*, BuildingAnimation>& GetFactoryLookupMap() {
    // Adding an entry to a std::map leaves references to the existing ones valid.
    static std::map<const TiledImage*, BuildingAnimation> animations;
    return animations;
}

// The station's saved chunks: the "sta1" block as named fields, and the
// extension, decoration and vehicle lists written beside it.
#include "transport/station.h"

#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/number_format.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "transport/route_search.h"
#include "transport/station_bits.h"
#include "transport/text_format.h"
#include "transport/transport_log.h"
#include "world/catchment.h"
#include "world/data_text.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <span>

using namespace station_bits;

namespace {

constexpr uint32_t kTagBlock = ChunkTag("sta1");
constexpr uint32_t kTagExtensions = ChunkTag("sta2");
constexpr uint32_t kTagDecorations = ChunkTag("sta3");
constexpr uint32_t kTagVehicles = ChunkTag("sta4");
// The preview mark: written only for a preview, so that a game without
// previews keeps the four chunks alone; readers skip it as an unknown tag.
constexpr uint32_t kTagPreview = ChunkTag("stp1");
// Used on loading and for a station that is no preview. A tag added here also needs a case in the
// switch of SerializeStationChunks, whose default does nothing with a tag it does not know.
constexpr uint32_t kStationTags[] = {kTagBlock, kTagExtensions, kTagDecorations, kTagVehicles};
constexpr uint32_t kTagsWithPreview[] = {kTagBlock, kTagExtensions, kTagDecorations, kTagVehicles,
                                         kTagPreview};

// The "sta1" block; the name is its bytes up to the first zero.
using StationNameBytes = std::array<char, Station::kNameBytes>;
using StationIncomes = std::array<int32_t, Station::kIncomeKinds>;

// Type, name and byte offset of each field. One list makes both the struct and its stored layout,
// so the two cannot drift apart. Each offset is the one before plus that field's size: the name
// starts at 8 and takes 64 bytes, so afterName stands at 72; incomeNow at 116 holds three 4-byte
// sums, so incomeLast stands at 128. Moving an offset would misread existing saves.
#define MD_STATION_BLOCK_FIELDS(F)                                                                           \
    F(uint8_t, rotation, 0)                                                                                  \
    F(RecordBytes<3>, afterRotation, 1)                                                                      \
    F(uint32_t, layout, 4)                                                                                   \
    F(StationNameBytes, name, 8)                                                                             \
    F(RecordBytes<4>, afterName, 72)                                                                         \
    F(uint32_t, originX, 76)                                                                                 \
    F(uint32_t, originY, 80)                                                                                 \
    F(uint32_t, placement, 84)                                                                               \
    F(RecordBytes<7>, beforeBusySlot, 88)                                                                    \
    F(uint8_t, busySlot, 95)                                                                                 \
    F(int32_t, stage, 96)                                                                                    \
    F(int32_t, positionX, 100)                                                                               \
    F(int32_t, positionY, 104)                                                                               \
    F(uint32_t, types, 108)                                                                                  \
    F(uint32_t, reservations, 112)                                                                           \
    F(StationIncomes, incomeNow, 116)                                                                        \
    F(StationIncomes, incomeLast, 128)

struct StationBlockFields {
    MD_STATION_BLOCK_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kStationBlockLayout =
    MD_RECORD_LAYOUT(StationBlockFields, Station::kBlockBytes, MD_STATION_BLOCK_FIELDS);
// The build fails when a byte of the block belongs to no field. Bytes between the named values
// therefore have RecordBytes members of their own, which lets ReadBlock keep them and BlockImage
// write them back.
static_assert(kStationBlockLayout.FieldsCoverEveryByte());

// The most loading-area lists and entries a damaged "sta3" may announce.
constexpr uint32_t kMaxDecorationLists = StationLayout::kLoadAreas;

} // namespace

// The inverse of ReadBlock: a field added to one must be added to the other, or it is lost between
// a save and a load.
std::array<uint8_t, Station::kBlockBytes> Station::BlockImage() const {
    StationBlockFields fields;
    fields.rotation = uint8_t(rotation_);
    fields.afterRotation = spare_.afterRotation;
    fields.layout = layoutIndex_;
    // At most 63 of the 64 bytes go to the name, which leaves room for the zero that ends it.
    const std::string name = CutName(name_, kNameBytes - 1);
    std::copy(name.begin(), name.end(), fields.name.begin());
    fields.afterName = spare_.afterName;
    fields.originX = originX_;
    fields.originY = originY_;
    fields.placement = placement_;
    fields.beforeBusySlot = spare_.beforeBusySlot;
    fields.busySlot = busySlot_;
    fields.stage = graphicStage_;
    fields.positionX = positionX_;
    fields.positionY = positionY_;
    fields.types = extensionTypes_;
    fields.reservations = reservations_;
    fields.incomeNow = incomeNow_;
    fields.incomeLast = incomeLast_;
    std::array<uint8_t, kBlockBytes> block{};
    kStationBlockLayout.Store(fields, block);
    return block;
}

void Station::ReadBlock(const std::array<uint8_t, kBlockBytes>& block) {
    StationBlockFields fields;
    kStationBlockLayout.Load(block, fields);
    rotation_ = fields.rotation;
    // The layout queries work only with one of the bits 1, 2, 4 and 8. A damaged value such as 3
    // would leave the station without map tiles for its points and areas, so 1 takes its place and
    // the load goes on.
    if (!IsRotationBit(rotation_)) {
        TransportWarning("station %u: rotation %u is no direction; 1 taken", id_, rotation_);
        rotation_ = 1;
    }
    layoutIndex_ = fields.layout;
    name_ = CutName(std::string_view(fields.name.data(), fields.name.size()), kNameBytes - 1);
    originX_ = fields.originX;
    originY_ = fields.originY;
    placement_ = fields.placement;
    busySlot_ = fields.busySlot;
    graphicStage_ = fields.stage;
    positionX_ = fields.positionX;
    positionY_ = fields.positionY;
    extensionTypes_ = fields.types;
    reservations_ = fields.reservations;
    incomeNow_ = fields.incomeNow;
    incomeLast_ = fields.incomeLast;
    // Keep the bytes that hold no field, so that a load and a save give
    // the same block.
    spare_ = {fields.afterRotation, fields.afterName, fields.beforeBusySlot};
}

// Building's part comes first in the stream. When it fails, the station's own chunks are not
// touched and vehicles_ keeps its handles.
void Station::Serialize() {
    const bool loading = StreamMode() == kStreamLoad;
    Building::Serialize();
    if (StreamFailed())
        return;
    // The "sta4" reader inserts into vehicles_ and does not replace it, so handles from before the
    // load must go first. With no such chunk, or a refused one, the list stays empty.
    if (loading)
        vehicles_.clear();
    SerializeStationChunks();
    // This has to follow the chunks, or lists still waiting in "sta3" would count as missing. It
    // also covers a "sta3" whose count was refused, since that leaves decorations_ empty.
    if (loading && GetMode() == kModeTrack && decorations_.empty())
        GenerateDecorations();
}

void Station::SerializeStationChunks() {
    const bool loadingChunks = StreamMode() == kStreamLoad;
    // Only a preview writes its mark, so a save without one must mean 0. Setting it before the
    // chunks are read keeps an old value from surviving the load.
    if (loadingChunks)
        planned_ = 0;
    const std::span<const uint32_t> tags = !loadingChunks && planned_
                                               ? std::span<const uint32_t>(kTagsWithPreview)
                                               : std::span<const uint32_t>(kStationTags);
    TransferTagList(tags, [this](uint32_t tag) {
        const bool loading = StreamMode() == kStreamLoad;
        switch (tag) {
        case kTagPreview:
            Transfer(planned_);
            return;
        case kTagBlock: {
            // On loading this serves only as a buffer of the right size; the bytes read overwrite
            // it before ReadBlock takes them.
            std::array<uint8_t, kBlockBytes> block = BlockImage();
            if (!loading) {
                TransferInChunk(block.data(), kBlockBytes);
                return;
            }
            // Checked before anything is read, so a short block never mixes saved and present
            // values: with 139 of 140 bytes left, the station keeps all its block fields as they
            // were.
            if (ChunkBytesLeft() < kBlockBytes) {
                TransportWarning("station %u: \"sta1\" holds %u of %u bytes; the block is not read", id_,
                                 ChunkBytesLeft(), kBlockBytes);
                return;
            }
            TransferInChunk(block.data(), kBlockBytes);
            ReadBlock(block);
            return;
        }
        case kTagExtensions:
            TransferVector(extensions_);
            return;
        case kTagDecorations: {
            uint32_t count = uint32_t(decorations_.size());
            // On saving this writes the number of lists, on loading it replaces count with the
            // saved one. Fewer than 4 bytes moved means there is no whole count to go by, so the
            // lists are left alone.
            if (Transfer(count) < 4)
                return;
            if (loading) {
                // Each list takes at least its 8-byte header.
                if (count > kMaxDecorationLists || uint64_t(count) * 8 > ChunkBytesLeft()) {
                    ReportCountMismatch("station", id_,
                                        "\"sta3\" counts " + std::to_string(count) + " decoration lists in " +
                                            std::to_string(ChunkBytesLeft()) + " bytes");
                    decorations_.clear();
                    return;
                }
                // The count is now at most 65. The lists are made empty here because the loop
                // below, shared with saving, fills or writes the ones that exist.
                decorations_.assign(count, {});
            }
            for (std::vector<uint16_t>& list : decorations_)
                TransferVector(list);
            return;
        }
        case kTagVehicles: {
            uint32_t count = uint32_t(vehicles_.size());
            if (Transfer(count) < 4)
                return;
            if (!loading) {
                for (ObjectHandle id : vehicles_) {
                    uint32_t value = id;
                    Transfer(value);
                }
                return;
            }
            // Each handle takes 4 bytes. The product is formed in 64 bits because in 32 bits a
            // damaged count of 1,073,741,824 would wrap to 0 and pass the test, and the loop would
            // then run a billion times.
            if (uint64_t(count) * 4 > ChunkBytesLeft()) {
                ReportCountMismatch("station", id_,
                                    "\"sta4\" counts " + std::to_string(count) + " vehicles in " +
                                        std::to_string(ChunkBytesLeft()) + " bytes");
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t value = 0;
                Transfer(value);
                vehicles_.insert(value);
            }
            return;
        }
        default:
            return;
        }
    });
}

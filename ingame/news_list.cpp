/*
 * Collects the news of a game, dates it and keeps it in two containers attached to the world: the
 * history list and the ticker queue. AddSimulationNews builds an item from loose values and passes
 * it to Add, which stamps the date and decides by kind and flag which container gets a copy.
 * Serialize moves only the history through the chunk stream, so a load leaves the ticker as it
 * stands.
 */
#include "ingame/news_list.h"

#include "world/world_map.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "ui/screen_stack.h"
#include "world/game_clock.h"
#include "world/world.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct NewsState : WorldAttachment {
    std::vector<NewsItem> items;
    std::deque<NewsItem> ticker;
};

NewsState& State(World& world) {
    return world.Attached<NewsState>();
}

constexpr std::array<uint32_t, 1> kTags = {ChunkTag("nws1")};

constexpr auto kNewsItemLayout = MD_RECORD_LAYOUT(NewsItem, kNewsItemBytes, MD_NEWS_ITEM_FIELDS);
// Serialize hands over a byte array it never clears; full coverage by the fields ensures that
// Store sets each of its 40 bytes.
static_assert(kNewsItemLayout.FieldsCoverEveryByte());

} // namespace

void EncodeNewsItem(const NewsItem& item, uint8_t (&bytes)[kNewsItemBytes]) {
    kNewsItemLayout.Store(item, bytes);
}

NewsItem DecodeNewsItem(const uint8_t (&bytes)[kNewsItemBytes]) {
    NewsItem item;
    kNewsItemLayout.Load(bytes, item);
    return item;
}

std::vector<NewsItem>& NewsList::Items(World& world) {
    return State(world).items;
}

std::deque<NewsItem>& NewsList::Ticker(World& world) {
    return State(world).ticker;
}

// The stamp also changes the caller's item. Without a clock, the item keeps the year and month it
// came with.
void NewsList::Add(World& world, NewsItem& item, bool toTicker) {
    if (GameClock* clock = GetGameClock(world)) {
        item.year = int32_t(clock->GetCurrentYear());
        item.month = int32_t(clock->GetMonth());
    }
    NewsState& state = State(world);
    if (toTicker)
        state.ticker.push_back(item);
    if (item.kind != kNewsMissionResult)
        state.items.insert(state.items.begin(), item);
}

void NewsList::Clear(World& world) {
    NewsState& state = State(world);
    state.items.clear();
    state.ticker.clear();
}

bool NewsList::Serialize(World& world) {
    std::vector<NewsItem>& items = State(world).items;
    const bool loading = StreamMode() == kStreamLoad;
    bool ok = true;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (tag != kTags[0])
            return;
        uint32_t count = uint32_t(items.size());
        uint32_t storedSize = kNewsItemBytes;
        if (!loading) {
            TransferListHeader(count, storedSize);
            for (const NewsItem& item : items) {
                uint8_t bytes[kNewsItemBytes];
                EncodeNewsItem(item, bytes);
                TransferListElement(bytes, kNewsItemBytes, storedSize);
            }
            return;
        }
        // Count and record size take four bytes each. A chunk too short for both leaves the list
        // unchanged and does not count as a failure.
        if (ChunkBytesLeft() < 8)
            return;
        // Three records of 40 bytes need exactly 120 bytes after these two words. The product is
        // taken in 64 bits, since 0x20000000 records of 8 bytes would wrap to 0 in 32.
        Transfer(count);
        Transfer(storedSize);
        // The count must match the records that follow, no more and no
        // fewer: the list is read whole or not at all.
        if (uint64_t(count) * storedSize != ChunkBytesLeft() || (count > 0 && storedSize == 0)) {
            WorldWarning("news: the list counts %u records of %u bytes but holds %u bytes", count, storedSize,
                         ChunkBytesLeft());
            ok = false;
            return;
        }
        std::vector<NewsItem> loaded(count);
        // Each item is encoded with its defaults first, so a 32-byte record, which ends before the
        // building, leaves that at -1.
        for (NewsItem& item : loaded) {
            uint8_t bytes[kNewsItemBytes];
            // A shorter stored record fills the first words only.
            EncodeNewsItem(item, bytes);
            TransferListElement(bytes, kNewsItemBytes, storedSize);
            item = DecodeNewsItem(bytes);
        }
        items = std::move(loaded);
    });
    return ok && !StreamFailed();
}

// The value parameter becomes the item's subject; the item's own value comes from the details.
void AddSimulationNews(World& world, uint32_t kind, int32_t x, int32_t y, int32_t value,
                       const NewsDetails& details) {
    NewsItem item;
    item.kind = int32_t(kind);
    item.x = x;
    item.y = y;
    item.subject = value;
    item.value = details.value;
    item.value2 = details.value2;
    item.textId = details.textId;
    // The sign tests below must precede the casts, as -1 would turn into 4294967295.
    item.building = details.building;
    // A demand event names its product; the factory, when not told, is the
    // one at the place.
    if (kind == uint32_t(kNewsFactoryDemand) && item.building < 0 && x >= 0 && y >= 0 &&
        world.Map().InMap(uint32_t(x), uint32_t(y)))
        item.building = int32_t(world.Map().GetBuildingAt(uint32_t(x), uint32_t(y)));
    // A briefing goes to the history only, the reverse of a mission result, which Add keeps out of
    // it.
    NewsList::Add(world, item, kind != uint32_t(kNewsMissionBriefing));
}

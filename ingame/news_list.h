// The news: every newsworthy event of a game becomes a news item that goes
// to the ticker queue (shown one pop-up at a time by the map screen) and to
// the news list, the game's history of items, newest first, which is saved
// with the game as the chunk "nws1" of the section "DLGC".
#pragma once

#include "files/record_layout.h"
#include "gameloop/news_details.h"

#include <cstdint>
#include <deque>
#include <vector>

class World;

// Kinds of news items.
enum NewsKind : int32_t {
    kNewsSpecialEvent = 0,
    // 1 to 5: factory events, by row of FactoryEvents + 1.
    kNewsFactoryDemand = 1,
    kNewsFactoryGrows = 2,
    kNewsFactoryCloses = 3,
    kNewsFactoryLineOpens = 4,
    kNewsAttraction = 5,
    kNewsMissionResult = 6,
    kNewsFactoryNews1 = 7,
    kNewsFactoryNews2 = 8,
    kNewsVehicle = 9,
    kNewsMissionBriefing = 10,
    kNewsNewVehicleModel = 11,
    kNewsBuilding = 12,
    kNewsCompanyReplaced = 13,
    kNewsCompanyName = 14,
};
inline constexpr int32_t kNewsKindCount = 15;

// One news item: ten 32-bit words, stored as they stand.
#define MD_NEWS_ITEM_FIELDS(F)                                                                               \
    F(int32_t, kind, 0)                                                                                      \
    /* The map place the item is about; -1 when there is none. */                                            \
    F(int32_t, x, 4, -1)                                                                                     \
    F(int32_t, y, 8, -1)                                                                                     \
    /* Stamped by Add from the game clock. */                                                                \
    F(int32_t, year, 12)                                                                                     \
    /* By kind: product, factory type, object id, vehicle type, player slot,                                 \
       special-event row. */                                                                                 \
    F(int32_t, subject, 16, -1)                                                                              \
    F(float, value, 20)                                                                                      \
    F(int32_t, value2, 24)                                                                                   \
    F(int32_t, textId, 28, -1)                                                                               \
    /* The factory's object id (factory events). */                                                          \
    F(int32_t, building, 32, -1)                                                                             \
    /* 0 to 11; stamped by Add. */                                                                           \
    F(int32_t, month, 36)

struct NewsItem {
    MD_NEWS_ITEM_FIELDS(MD_RECORD_MEMBER)

    friend bool operator==(const NewsItem&, const NewsItem&) = default;
};
inline constexpr uint32_t kNewsItemBytes = 40;

class NewsList {
public:
    // Stamps the item with the clock's year and month, queues a copy on the
    // ticker when toTicker is set, and puts a copy at the front of the list
    // unless the kind is 6 (mission result, shown only).
    static void Add(World& world, NewsItem& item, bool toTicker);
    // Empties the list and the ticker.
    static void Clear(World& world);
    // The world's chunk "nws1" on the current chunk stream, both
    // directions. A load takes at most as many items as the chunk holds.
    static bool Serialize(World& world);

    // The world's list, newest first, and its ticker queue.
    static std::vector<NewsItem>& Items(World& world);
    static std::deque<NewsItem>& Ticker(World& world);
};

// The words of an item as stored (little-endian), and back.
void EncodeNewsItem(const NewsItem& item, uint8_t (&bytes)[kNewsItemBytes]);
NewsItem DecodeNewsItem(const uint8_t (&bytes)[kNewsItemBytes]);

// What the simulation hands over as news: a kind, a map place, a value
// (product, type, row or object id by kind) and the details some kinds
// carry, made into an item and added to the list and the ticker.
void AddSimulationNews(World& world, uint32_t kind, int32_t x, int32_t y, int32_t value,
                       const NewsDetails& details = {});

// Factory events: demand events that change what a factory pays for one of
// its inputs for some years, the growth of a served factory, the closure of
// a factory, new factory lines and attraction sites; the running demand
// events are the "FSE" section of a saved game.
#pragma once

#include "gameloop/news_details.h"

#include <cstdint>
#include <functional>
#include <vector>

class Factory;
class World;

struct FactoryEventRecord {
    uint16_t endMonth = 0;
    uint16_t endYear = 0;
    uint32_t factory = 0;
    friend bool operator==(const FactoryEventRecord&, const FactoryEventRecord&) = default;
};

struct FactoryEventState {
    std::vector<FactoryEventRecord> events;
    // Set by a closure, cleared when a new factory line opens.
    uint8_t newLine = 0;
    // Demand events allowed at once; 0 until computed.
    uint32_t limit = 0;
};

FactoryEventState& GetFactoryEventState();
FactoryEventState& GetFactoryEventState(World& world);
// The daily check, with month and year of the next tick.
void UpdateFactoryEvents();
void UpdateFactoryEvents(World& world);
void ResetFactoryEvents();
void ResetFactoryEvents(World& world);
// Ends the demand events of a factory that closes or is given up, as a
// game loaded afterwards has none naming it.
void EndFactoryEvents(uint32_t factory);
void EndFactoryEvents(World& world, uint32_t factory);
// The "FSE" section in the direction of the current stream; false when the
// stream failed.
bool SerializeFactoryEvents();
bool SerializeFactoryEvents(World& world);

std::vector<int32_t> GetEventProducts(const Factory& factory);
bool StartDemandEvent(uint32_t month, uint32_t year);
bool StartDemandEvent(World& world, uint32_t month, uint32_t year);
bool TryExpandFactory();
bool TryExpandFactory(World& world);
bool OpenFactoryLine(uint32_t year);
bool OpenFactoryLine(World& world, uint32_t year);
bool OpenAttractionSite(uint32_t year);
bool OpenAttractionSite(World& world, uint32_t year);

// Where the factories' news goes: the kind (1 demand, 2 growth,
// 3 closure, 4 new industry, 5 attraction site, 7 attraction opened,
// 8 attraction site given up, 12 reserve used up), the map place (-1 when
// none), the product, factory type or factory id, and the details a demand
// event carries (its factor, end year and month, the factory). Empty: no
// news.
using FactoryNewsHook =
    std::function<void(uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details)>;
void SetFactoryNewsHook(World& world, FactoryNewsHook hook);
void PostFactoryNews(uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details = {});
void PostFactoryNews(World& world, uint32_t kind, int32_t x, int32_t y, int32_t value,
                     const NewsDetails& details = {});
inline constexpr uint32_t kNewsAttractionOpened = 7, kNewsAttractionGivenUp = 8, kNewsReserveUsedUp = 12;

/*
 * Runs the random events of the factories in a world: timed changes of demand, expansions, a
 * closure followed later by a new factory, and new attractions. UpdateFactoryEvents drives it: it
 * ends the events that are due, then rolls for each sort of event against a probability from the
 * events table and calls the function that carries it out. Running demand events, the yearly limit
 * and the flag that a closure awaits its replacement live in a state attached to the world, which
 * SerializeFactoryEvents saves and loads. Successful events are announced through a news hook that
 * can be set per world.
 */
#include "economy/factory_events.h"

#include "data/generated/economy_tables.h"
#include "data/generated/terrain_tables.h"
#include "economy/factory.h"
#include "economy/factory_types.h"
#include "economy/integer_root.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "transport/station.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/map_generator_services.h"
#include "world/prices.h"
#include "world/random_streams.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <cmath>

namespace {

// Hangs the event state on a world, so that worlds do not share records, flag or limit.
struct FactoryEventPart : WorldAttachment {
    FactoryEventState state;
};

// "fse2" keeps the year's limit of demand events, set each January from the
// factories then: a game loaded later in the year goes on with the same one.
constexpr uint32_t kFactoryEventsTags[] = {ChunkTag("fse"), ChunkTag("fse1"), ChunkTag("fse2")};
constexpr int32_t kTries = 11;

// A missing row counts as probability 0, and since the rolls test for less than this value, such
// an event never happens.
int32_t Probability(int32_t row) {
    return FactoryEventsTable::ColumnOr(row, &FactoryEventsRow::Probability, 0);
}

// For the rows passed here, 1 to 4, the first run time cell is read as the first year of the
// event. Row 0 uses the same cell differently, as the shortest duration of a demand event.
bool YearReached(int32_t row, uint32_t year) {
    return float(year) >= GetFactoryEventRunTime(row, 0, 0);
}

// Widens to 64 bits before squaring, because the squares of large map distances would overflow 32
// bits. Offsets of 3 and 4 give 5.
int32_t TruncatedDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t dx = x0 - x1, dy = y0 - y1;
    return int32_t(IntegerSquareRoot(uint64_t(dx * dx + dy * dy)));
}

// The comparison is strict: a station exactly at the distance does not count, and with distance 0
// none does.
bool StationWithin(World& world, int32_t x, int32_t y, int32_t distance) {
    for (const Station* station : AllStations(world))
        if (TruncatedDistance(x, y, station->GetOriginX(), station->GetOriginY()) < distance)
            return true;
    return false;
}

const EditorRow* EditorConstants() {
    return EditorTable::Find(0);
}

} // namespace

FactoryEventState& GetFactoryEventState() {
    return CurrentWorld().Attached<FactoryEventPart>().state;
}

FactoryEventState& GetFactoryEventState(World& world) {
    return world.Attached<FactoryEventPart>().state;
}

void ResetFactoryEvents() {
    ResetFactoryEvents(CurrentWorld());
}

// Clears the bookkeeping only; events already set on factories are not undone here. A limit of 0
// makes the next UpdateFactoryEvents compute it afresh.
void ResetFactoryEvents(World& world) {
    FactoryEventState& state = GetFactoryEventState(world);
    state.events.clear();
    state.newLine = 0;
    state.limit = 0;
}

void EndFactoryEvents(uint32_t factory) {
    EndFactoryEvents(CurrentWorld(), factory);
}

// Drops the records without touching the factory itself. A record left behind after its factory is
// gone could later reset the event of another factory that received the same id.
void EndFactoryEvents(World& world, uint32_t factory) {
    std::erase_if(GetFactoryEventState(world).events,
                  [factory](const FactoryEventRecord& e) { return e.factory == factory; });
}

// Lists the products a demand event may pick for this factory. An empty list, as for a closed
// attraction, makes StartDemandEvent try another factory.
std::vector<int32_t> GetEventProducts(const Factory& factory) {
    const int32_t kind = factory.GetFactoryTyp();
    if (kind == 6)
        return factory.IsAttractionOpen() ? std::vector<int32_t>{kPassengerProduct} : std::vector<int32_t>{};
    if (kind != kTownCentreFactoryKind)
        return factory.GetAcceptedProducts();
    std::vector<int32_t> out{kPassengerProduct, kMailProduct};
    const uint32_t h = factory.GetTownInhabitants();
    // Passengers and mail are already in the list; adding them again would raise their chance in
    // the draw. The test for perUnit <= 0 must stay ahead of the division below.
    for (int32_t p : factory.GetAcceptedProducts()) {
        const int32_t perUnit = GetProductInhabitantsPerUnit(p);
        if (p == kPassengerProduct || p == kMailProduct ||
            !TestProductFlag(factory.GetWorld(), uint32_t(p)) || perUnit <= 0)
            continue;
        // The town must reach the product's minimum and also be large enough for one whole unit.
        // With a minimum of 100 and 200 inhabitants per unit, a town of 150 fails because 150 /
        // 200 is 0, while a town of 450 passes with 2.
        if (int64_t(h) >= int64_t(GetProductMinimumInhabitants(p)) && h / uint32_t(perUnit) > 0)
            out.push_back(p);
    }
    return out;
}

namespace {

struct FactoryNewsTable {
    FactoryNewsHook news;
};

FactoryNewsHook& NewsHook(World& world) {
    return world.HookTable<FactoryNewsTable>().news;
}

} // namespace

void PostFactoryNews(uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details) {
    PostFactoryNews(CurrentWorld(), kind, x, y, value, details);
}

void PostFactoryNews(World& world, uint32_t kind, int32_t x, int32_t y, int32_t value,
                     const NewsDetails& details) {
    // Without a hook the news is dropped silently, and the event itself still takes place.
    if (const FactoryNewsHook& hook = NewsHook(world))
        hook(kind, x, y, value, details);
}

void SetFactoryNewsHook(World& world, FactoryNewsHook hook) {
    NewsHook(world) = std::move(hook);
}

bool StartDemandEvent(uint32_t month, uint32_t year) {
    return StartDemandEvent(CurrentWorld(), month, year);
}

// Makes up to kTries draws of a factory and starts an event on the first that has products, has no
// event yet and lies near a station. False means that nothing was started, though random numbers
// may have been used up.
bool StartDemandEvent(World& world, uint32_t month, uint32_t year) {
    std::vector<Factory*> factories = AllFactories(world);
    if (factories.empty())
        return false;
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    const int32_t radius = constants ? constants->FactoryEventRadius : 0;
    for (int32_t t = 0; t < kTries; ++t) {
        Factory* factory = factories[world.gameRandom.Next() % factories.size()];
        const std::vector<int32_t> products = GetEventProducts(*factory);
        // Event product -1 means no event, so a factory carries one demand event at a time.
        if (products.empty() || factory->GetEventProduct() != -1)
            continue;
        const TilePoint centre = factory->GetCentre();
        if (!StationWithin(world, centre.x, centre.y, radius))
            continue;
        const int32_t product = products[world.gameRandom.Next() % products.size()];
        // percent runs from 0 to 99, so the factor starts at low and stays just short of high.
        // With low 1.0 and high 2.0, a draw of 50 gives 1.5.
        const uint32_t percent = world.gameRandom.Next() % 100;
        const float low = GetFactoryEventModifier(0, 0, 0), high = GetFactoryEventModifier(0, 0, 1);
        const float factor = low + (high - low) * float(percent) * 0.01f;
        const float shortest = GetFactoryEventRunTime(0, 0, 0);
        const int32_t span = TruncToInt(GetFactoryEventRunTime(0, 0, 1) - shortest);
        // The span is the divisor of the modulo below, so zero must not get through, and a
        // negative value would turn into a huge unsigned one.
        if (span <= 0) {
            WorldWarning("factory events: the demand event's run time span is %d; no event", span);
            return false;
        }
        // The longest run time is itself excluded: with 1 and 4 the span is 3, and the duration is
        // 1, 2 or 3 years.
        const int32_t duration = TruncToInt(shortest + float(world.gameRandom.Next() % uint32_t(span)));
        factory->SetEvent(product, factor);
        // The event ends in the same month, duration years later. The factory holds the effect and
        // the record holds the end date; both are needed, since UpdateFactoryEvents finds the
        // factory to reset through the record.
        const FactoryEventRecord record{uint16_t(month), uint16_t(year + uint32_t(std::max(0, duration))),
                                        factory->GetId()};
        GetFactoryEventState(world).events.push_back(record);
        // The news tells what the factory now pays, until when, and which
        // factory it is.
        PostFactoryNews(
            world, 1, centre.x, centre.y, product,
            {factor, int32_t(record.endYear), int32_t(record.endMonth), int32_t(factory->GetId())});
        return true;
    }
    return false;
}

bool TryExpandFactory() {
    return TryExpandFactory(CurrentWorld());
}

// Only factories among the served buildings can grow; the other served buildings drop out because
// GetFactory finds no factory for them.
bool TryExpandFactory(World& world) {
    const std::set<ObjectHandle> served = CollectServedBuildings(world);
    std::vector<Factory*> candidates;
    for (ObjectHandle id : served)
        if (Factory* f = GetFactory(world, id))
            candidates.push_back(f);
    if (candidates.empty())
        return false;
    std::vector<int32_t> directions;
    for (int32_t t = 0; t < kTries; ++t) {
        Factory* factory = candidates[world.gameRandom.Next() % candidates.size()];
        // CanExpand fills the list of directions that the next draw uses, so a true result must
        // come with at least one entry, or the modulo would divide by zero.
        if (!factory->CanExpand(directions))
            continue;
        factory->Expand(directions[world.gameRandom.Next() % directions.size()]);
        const TilePoint centre = factory->GetCentre();
        // The type, not the factory: the news outlives the factory and its
        // id may name another one later.
        PostFactoryNews(world, 2, centre.x, centre.y, factory->GetTypeIndex());
        return true;
    }
    return false;
}

namespace {

// The type to build with its neighbours in the line; -1 stands for no neighbour on that side.
struct LineChoice {
    int32_t type = -1;
    int32_t previous = -1, next = -1;
    int32_t minimumDistance = 0;
};

// Chooses a line, then a member of it whose year has come and whose predecessor already stands.
// Writes to out only on success.
bool FindLineMember(World& world, uint32_t year, LineChoice& out) {
    std::vector<int32_t> candidates, due;
    for (int32_t r = 0; r < FactoryLinesTable::RowCount(); ++r) {
        const FactoryLinesRow* line = FactoryLinesTable::Find(r);
        if (!line || !(uint32_t(line->RegionCode) & world.uiState.Region))
            continue;
        candidates.push_back(r);
        // A line is due when a member that starts after 1850 is already available but has no
        // factory in the world. The break enters the line once, so that several such members do
        // not raise its chance.
        for (uint32_t m = 0; m < line->Members.RowCount(); ++m) {
            const FactoryRow* type = FactoryTable::Find(line->Members.IntCell(0, m));
            if (type && type->StartingYear > 1850 && uint32_t(type->StartingYear) <= year &&
                GetFactoryCountOfType(world, line->Members.IntCell(0, m)) == 0) {
                due.push_back(r);
                break;
            }
        }
    }
    const EditorRow* editor = EditorConstants();
    std::vector<int32_t> chosen;
    const int32_t wanted = editor ? editor->NrOfFactoryLineTypes : 0;
    // Draws without replacement, so no line is chosen twice. The draws are made even when due
    // lines will be used instead, and skipping them then would shift all later numbers of the
    // game's random stream.
    for (int32_t i = 0; i < wanted && !candidates.empty(); ++i) {
        const size_t at = world.gameRandom.Next() % candidates.size();
        chosen.push_back(candidates[at]);
        candidates.erase(candidates.begin() + ptrdiff_t(at));
    }
    // Due lines take precedence over the random choice. The member drawn below may still be a
    // different one from the member that made the line due.
    const std::vector<int32_t>& pool = due.empty() ? chosen : due;
    if (pool.empty())
        return false;
    for (int32_t t = 0; t < kTries; ++t) {
        const FactoryLinesRow* line = FactoryLinesTable::Find(pool[world.gameRandom.Next() % pool.size()]);
        const uint32_t members = line->Members.RowCount();
        if (members == 0)
            continue;
        const uint32_t m = world.gameRandom.Next() % members;
        const int32_t type = line->Members.IntCell(0, m);
        const FactoryRow* row = FactoryTable::Find(type);
        if (!row || uint32_t(row->StartingYear) > year)
            continue;
        // A chain grows from its start. With members A, B and C and only A standing, drawing C is
        // refused because B has no factory, while B is accepted with A as previous and C as next.
        if (m > 0 && GetFactoryCountOfType(world, line->Members.IntCell(0, m - 1)) == 0)
            continue;
        out.type = type;
        out.previous = m > 0 ? line->Members.IntCell(0, m - 1) : -1;
        out.next = m + 1 < members ? line->Members.IntCell(0, m + 1) : -1;
        out.minimumDistance = line->MinimumDistance;
        return true;
    }
    return false;
}

} // namespace

bool OpenFactoryLine(uint32_t year) {
    return OpenFactoryLine(CurrentWorld(), year);
}

// Picks the type first, then tries random tiles until one passes the placing tests. The type, side
// and size stay the same through the retries; only the position is drawn again.
bool OpenFactoryLine(World& world, uint32_t year) {
    const MapGeneratorServices& hooks = world.generatorServices;
    const EditorRow* editor = EditorConstants();
    LineChoice choice;
    if (!hooks.canPlaceFactory || !hooks.postBuildFactory || !editor || !FindLineMember(world, year, choice))
        return false;
    const FactoryRow* row = FactoryTable::Find(choice.type);
    const int32_t side = int32_t(world.runtimeRandom.Next() % 2);
    const uint32_t q = world.runtimeRandom.Next() % 100;
    int32_t size = 0;
    // The cells are rising thresholds for q, which runs from 0 to 99. With 50 and 80, q up to 50
    // gives size 0, 51 to 80 gives 1 and 81 or more gives 2. A fallback of -1 is always exceeded,
    // so it moves on to the larger size.
    if (float(q) > editor->FactorySizeProbability.CellOr(0, 0, -1.0f)) {
        size = 1;
        if (float(q) > editor->FactorySizeProbability.CellOr(0, 1, -1.0f))
            size = 2;
    }
    const MapGrid& map = world.Map();
    // An empty map must be turned away here, because both dimensions serve as divisors in the
    // draws below.
    if (map.GetWidth() == 0 || map.GetHeight() == 0)
        return false;
    for (int32_t t = 0; t < editor->NrOfRetriesPerLine; ++t) {
        const int32_t x = int32_t(world.runtimeRandom.Next() % map.GetWidth());
        const int32_t y = int32_t(world.runtimeRandom.Next() % map.GetHeight());
        const FactoryRequest request{x, y, choice.type, side, size};
        if (!FactoryPlacingTest(world, x, y, row->PlacingTyp) ||
            !FactoryFarEnoughFromTown(world, x, y, choice.type))
            continue;
        // Keeps the new factory at a distance from factories of the neighbouring types in its
        // line, so that goods have some way to travel between them.
        if (choice.previous != -1 &&
            FactoryOfTypeWithin(world, x, y, choice.previous, choice.minimumDistance))
            continue;
        if (choice.next != -1 && FactoryOfTypeWithin(world, x, y, choice.next, choice.minimumDistance))
            continue;
        if (!hooks.canPlaceFactory(request))
            continue;
        hooks.postBuildFactory(request);
        // The flag is cleared only once a site was found. After a failed search it stays set, and
        // a later update can try again.
        GetFactoryEventState(world).newLine = 0;
        PostFactoryNews(world, 4, x, y, choice.type);
        return true;
    }
    return false;
}

bool OpenAttractionSite(uint32_t year) {
    return OpenAttractionSite(CurrentWorld(), year);
}

// Opens an attraction of a type that has no factory in the world yet, provided the map's allowance
// for attraction types permits it.
bool OpenAttractionSite(World& world, uint32_t year) {
    const MapGeneratorServices& hooks = world.generatorServices;
    const EditorRow* editor = EditorConstants();
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    if (!hooks.canPlaceFactory || !hooks.postBuildFactory || !editor || !constants)
        return false;
    uint32_t standing = 0;
    std::vector<int32_t> candidates;
    for (int32_t t = 0; t < FactoryTable::RowCount(); ++t) {
        const FactoryRow* row = FactoryTable::Find(t);
        if (!row || row->FactoryTyp != 6)
            continue;
        if (GetFactoryCountOfType(world, t) > 0) {
            // Counts types, not buildings: two attractions of one type add one.
            ++standing;
            continue;
        }
        const int32_t material = GetBuildingResource(t, 0, 0);
        if (uint32_t(row->StartingYear) <= year && material >= 0 &&
            TestProductFlag(world, uint32_t(material)))
            candidates.push_back(t);
    }
    const MapGrid& map = world.Map();
    // The allowance grows with the width of the map: a limit of 3 gives 6 on a width of 1024 and 1
    // on a width of 256, as 768 / 512 rounds down. The max keeps a negative limit from becoming
    // huge when made unsigned.
    const uint64_t allowed =
        uint64_t(map.GetWidth()) * uint64_t(std::max(0, constants->AttractionLimit)) / 512;
    if (allowed < standing || candidates.empty() || map.GetWidth() == 0 || map.GetHeight() == 0)
        return false;
    const int32_t type = candidates[world.gameRandom.Next() % candidates.size()];
    const FactoryRow* row = FactoryTable::Find(type);
    for (int32_t t = 0; t < editor->NrOfRetriesPerLine; ++t) {
        const int32_t x = int32_t(world.runtimeRandom.Next() % map.GetWidth());
        const int32_t y = int32_t(world.runtimeRandom.Next() % map.GetHeight());
        const FactoryRequest request{x, y, type, 0, 0};
        if (!FactoryPlacingTest(world, x, y, row->PlacingTyp) ||
            !FactoryFarEnoughFromTown(world, x, y, type) ||
            FactoryOfTypeWithin(world, x, y, -1, row->MinimumDistanceToCity) ||
            !hooks.canPlaceFactory(request))
            continue;
        hooks.postBuildFactory(request);
        PostFactoryNews(world, 5, x, y, type);
        return true;
    }
    return false;
}

void UpdateFactoryEvents() {
    UpdateFactoryEvents(CurrentWorld());
}

// The order matters: expired events go first, so that the places they free count at once against
// the limit. Does nothing for a world without a clock.
void UpdateFactoryEvents(World& world) {
    const GameClock* clock = GetGameClock(world);
    if (!clock)
        return;
    const uint32_t month = clock->GetNextMonth();
    const uint32_t year = clock->GetNextYear();
    FactoryEventState& state = GetFactoryEventState(world);
    // Month 0 is January. A limit of 0 is also computed again, which covers a fresh state and a
    // load without a saved limit.
    if (month == 0 || state.limit == 0) {
        const FactoryEventsRow* row = FactoryEventsTable::Find(0);
        const uint64_t ratio = row ? uint64_t(std::max(0, row->MaxEventsRatio)) : 0;
        // Rounds down: 150 factories at a ratio of 5 allow 7 events, while 19 factories allow
        // none.
        state.limit = uint32_t(uint64_t(AllFactories(world).size()) * ratio / 100);
    }
    // An event ends once its date is reached: a date passed while the game
    // did not look (or a damaged one) ends it as well.
    std::vector<FactoryEventRecord> running;
    for (const FactoryEventRecord& e : state.events) {
        const bool over = year > e.endYear || (year == e.endYear && month >= e.endMonth);
        if (!over) {
            running.push_back(e);
            continue;
        }
        // Product -1 with factor 1 puts the factory back to having no event. If the factory no
        // longer exists, only the record goes.
        if (Factory* f = GetFactory(world, e.factory))
            f->SetEvent(-1, 1.0f);
    }
    state.events = std::move(running);
    // The limit is tested before the roll, so at the limit no number is drawn. The rolls below
    // come first in their conditions and are always drawn; reordering the operands would change
    // the random sequence.
    if (state.events.size() < state.limit && int32_t(world.gameRandom.Next() % 100) < Probability(0))
        StartDemandEvent(world, month, year);
    if (int32_t(world.gameRandom.Next() % 100) < Probability(1) && YearReached(1, year))
        TryExpandFactory(world);
    const uint32_t r = world.gameRandom.Next();
    // Closing and opening alternate: a successful closure sets the flag, and from then on updates
    // roll for a new factory until OpenFactoryLine clears it. The else keeps both from happening
    // in one update.
    if (!state.newLine) {
        if (int32_t(r % 100) < Probability(2) && YearReached(2, year) && CloseRandomFactory(world))
            state.newLine = 1;
    } else if (int32_t(r % 100) < Probability(3) && YearReached(3, year)) {
        OpenFactoryLine(world, year);
    }
    // Months count from 0, so 5 is June, the only month in which attractions open.
    if (int32_t(world.gameRandom.Next() % 100) < Probability(4) && month == 5 && YearReached(4, year))
        OpenAttractionSite(world, year);
}

bool SerializeFactoryEvents() {
    return SerializeFactoryEvents(CurrentWorld());
}

bool SerializeFactoryEvents(World& world) {
    FactoryEventState& state = GetFactoryEventState(world);
    const bool loading = StreamMode() == kStreamLoad;
    // Tags absent from the save then leave empty defaults rather than values from the game played
    // before.
    if (loading)
        ResetFactoryEvents(world);
    TransferTagList(kFactoryEventsTags, [&world, &state, loading](uint32_t tag) {
        if (tag == ChunkTag("fse")) {
            TransferList(state.events, 8, [](FactoryEventRecord& e) {
                Transfer(e.endMonth);
                Transfer(e.endYear);
                Transfer(e.factory);
            });
            if (!loading)
                return;
            const size_t before = state.events.size();
            // The factories must already be loaded at this point, since a record whose id finds no
            // factory is dropped. Valid months are 0 to 11.
            std::erase_if(state.events, [&world](const FactoryEventRecord& e) {
                const Factory* f = GetFactory(world, e.factory);
                return e.endMonth > 11 || !f;
            });
            if (state.events.size() != before)
                WorldWarning("factory events: %zu of %zu events name no factory or no month; dropped",
                             before - state.events.size(), before);
        } else if (tag == ChunkTag("fse1")) {
            TransferSizedValue(state.newLine);
            // The flag has two states, so any larger loaded value is brought back to 1.
            if (loading && state.newLine > 1) {
                WorldWarning("factory events: new-line flag %u read as set", state.newLine);
                state.newLine = 1;
            }
        } else if (tag == ChunkTag("fse2")) {
            // Without it (an older save) the limit is made anew on the next day.
            TransferSizedValue(state.limit);
        }
    });
    return !StreamFailed();
}

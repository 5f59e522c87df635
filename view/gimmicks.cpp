/*
 * Runs the map's small moving extras: figures on land or water tiles, free ones that ignore the
 * ground, travellers that follow a found way, and figures that cross the screen itself.
 * UpdateGimmicks drives it all: it stores the frame's inputs, moves each extra, removes the dead
 * ones with their marks and counts, tries to spawn each table type, and then gives the path
 * searches a slice of work. The extras share one GimmickState per world, with its random numbers,
 * live counts per category and tile marks that keep them off each other's tiles.
 * InitGimmickTileLists has to fill the block and edge lists first, because walkers and travellers
 * start from them. Drawing is a separate pass that places each figure between two tiles by the
 * time since its last step.
 */
#include "view/gimmicks.h"

#include "data/generated/terrain_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/screen.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "view/interface_state.h"
#include "view/sound_system.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kExtrasSet = 20;
constexpr int32_t kExtrasLayer = 1;
// The engine's blend by the picture's alpha.
constexpr int32_t kExtrasBlend = 1;
// Used by the figures that cross the screen; those on tiles go to kExtrasLayer.
constexpr int32_t kScreenLayer = 6;
constexpr int32_t kScreenStep = 40; // the base tile height
// The travellers' searches: tiles expanded per search and frame, and the
// tiles one search may hold, per tile of map width plus height (at least
// kSearchLeastTiles). A way across the map is some (width + height) long; a
// search that holds many times that is flooding a region its goal is not
// in, and gives up rather than take a large map's whole land, and its
// memory, a frame at a time.
constexpr uint32_t kSearchNodesPerFrame = 32;
// A 512 x 512 map gives 8 * 1024 = 8192 tiles per search; a 128 x 128 map would give 2048 and gets
// the least of 4096 instead.
constexpr uint32_t kSearchTilesPerSide = 8;
constexpr uint32_t kSearchLeastTiles = 4096;
// Direction 0 is y + 1, 1 is x - 1, 2 is y - 1 and 3 is x + 1. They go round in a circle, so
// adding 1 or -1 is a quarter turn, adding 2 turns back, and & 3 brings the sum into range. The
// drawing offsets, the border tests and the spawn positions rely on this order.
constexpr int32_t kDx[4] = {0, -1, 0, 1};
constexpr int32_t kDy[4] = {1, 0, -1, 0};

// Stands in for a type without a table row, so that callers of Row() need no null test.
const GimmickRow& EmptyRow() {
    static const GimmickRow row;
    return row;
}

// A float of the tables that may hold anything: NaN and negatives count 0.
double NonNegative(float v) {
    return v > 0.0f ? double(v) : 0.0;
}

// Unsigned subtraction stays right when the millisecond clock wraps: now = 5 and since =
// 0xFFFFFFFB give 10.
uint32_t Elapsed(uint32_t now, uint32_t since) {
    return now - since;
}

// A limit of 0 or less is due on every call. Testing it first also keeps a negative limit from
// turning into a huge unsigned one.
bool AtLeast(uint32_t elapsed, int32_t limit) {
    return limit <= 0 || elapsed >= uint32_t(limit);
}

// The signs are tested before the casts, as a negative coordinate would become a large unsigned
// number.
bool InMap(const MapGrid& map, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && map.InMap(uint32_t(x), uint32_t(y));
}

// Whether a value matches the category's terrain restrictions (second
// number <= value <= first; an empty list matches everything).
bool MatchesRestrictions(const GimmickCategoryRow* category, int32_t value) {
    if (!category || category->TerrainRestrictions.Empty())
        return true;
    const ValueTable& t = category->TerrainRestrictions;
    // The table comes in two shapes: two columns with one pair per row, or a single column in
    // which the numbers alternate, high then low. In the single column an odd last number has no
    // partner and is left out by the division.
    const bool rows = t.ColumnCount() >= 2;
    const uint32_t entries = rows ? t.RowCount() : t.RowCount() / 2;
    for (uint32_t i = 0; i < entries; ++i) {
        // The higher bound comes first: the pair 12, 8 lets the values 8 to 12 pass.
        const int32_t high = rows ? t.IntCell(0, i) : t.IntCell(0, 2 * i);
        const int32_t low = rows ? t.IntCell(1, i) : t.IntCell(0, 2 * i + 1);
        if (low <= value && value <= high)
            return true;
    }
    return false;
}

// The screen point of a tile lies inside the clip rectangle.
bool TileVisible(int32_t x, int32_t y) {
    // Without a running engine nothing counts as visible, so spawning does not depend on a
    // display.
    if (!Engine::State().started)
        return false;
    const ScreenPoint p = MapToScreen(x, y);
    return Engine::IsRectVisible({p.x, p.y, p.x + 1, p.y + 1});
}

// The relative directions to try: 0, s, -s, 2 or, turning, s, -s, 0, 2.
std::array<int32_t, 4> TurnOrder(ExtrasRandom& random, int32_t turnProbability) {
    // Two random numbers are drawn on every call, one for the turn and one for the side. An extra
    // heading 3 with s = 1 and no turn tries 3, 0, 2 and then 1. Turning back is last in both
    // orders, which WalkerGimmick::Update counts on.
    const bool turn = random.Percent(turnProbability);
    const int32_t s = (random.Next() >> 31) ? 1 : -1;
    return turn ? std::array<int32_t, 4>{s, -s, 0, 2} : std::array<int32_t, 4>{0, s, -s, 2};
}

// The land test of a category's extras, whatever stands on the tile.
bool LandTestOf(const WorldMap& map, int32_t x, int32_t y, const GimmickCategoryRow* category) {
    if (!InMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    // Movement 2 lives on decoration cells only; the other land categories need plain cells.
    const uint32_t wanted = category && category->Movement == 2 ? kCellDecoration : kCellPlain;
    if (map.GetCellKind(ux, uy) != wanted)
        return false;
    if (map.IsWater(ux, uy))
        return false;
    // Land beside water is refused, which keeps the figures one tile from the shore. Neighbours
    // outside the map are skipped, so that border tiles can pass; the land travellers start and
    // end there.
    for (int d = 0; d < 4; ++d)
        if (InMap(map, x + kDx[d], y + kDy[d]) && map.IsWater(uint32_t(x + kDx[d]), uint32_t(y + kDy[d])))
            return false;
    if (map.GetBuildingAt(ux, uy) || map.HasRoad(ux, uy) || map.HasTrack(ux, uy) ||
        map.GetLayer1Object(ux, uy) || map.GetLayer2Object(ux, uy))
        return false;
    return MatchesRestrictions(category, int32_t(map.GetTerrainIndex(ux, uy)));
}

// The water a traveller sails: open water or a free waterway, wherever its
// neighbours lie.
bool PathWaterTest(const WorldMap& map, int32_t x, int32_t y) {
    if (!InMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const uint32_t kind = map.GetCellKind(ux, uy);
    return (kind == kCellPlain || (kind == kCellWaterway && map.GetWaterwayValue(ux, uy) == 0)) &&
           map.IsWater(ux, uy);
}

// Movement 1 takes the water test and every other value the land test. With needFree a tile with
// an occupancy mark is refused too, so a walker asking about its own tile must pass false.
bool WalkerCanEnter(const GimmickState& state, const WorldMap& map, int32_t movement, int32_t x, int32_t y,
                    int32_t type, bool needFree) {
    return movement == 1 ? GimmickWaterTest(state, map, x, y, type, needFree)
                         : GimmickLandTest(state, map, x, y, type, needFree);
}

} // namespace

// Fills the table from one linear congruential sequence and carries on from its end. The same seed
// gives the same extras as long as the calls come in the same order.
void ExtrasRandom::Seed(uint32_t t) {
    uint32_t v = t;
    for (uint32_t& entry : table_) {
        entry = v;
        v = v * 1664525u + 1013904223u;
    }
    seed_ = last_ = v;
}

// The top byte of the last output picks the table slot to hand out, and the slot is refilled from
// the running sequence. This shuffling breaks up the regular pattern of the plain sequence.
// Callers take their choices from the high bits or by modulo.
uint32_t ExtrasRandom::Next() {
    const uint32_t i = last_ >> 24;
    const uint32_t out = table_[i];
    seed_ = seed_ * 1664525u + 1013904223u;
    table_[i] = seed_;
    last_ = out;
    return out;
}

// 25 gives a threshold of 1073741823, a quarter of the range. Zero or less is never true, and
// above 100 the threshold exceeds every 32 bit number, so it is always true; the 64 bit arithmetic
// is needed for that. A number is used up whatever p is.
bool ExtrasRandom::Percent(int32_t p) {
    const uint64_t threshold = uint64_t(0xFFFFFFFFu) * uint64_t(std::max(p, 0)) / 100;
    return Next() < threshold;
}

// One list for the whole program, indexed by type and shared by all worlds. It counts the extras
// ever made of the types with a limited number of appearances; the removal of an extra does not
// lower it.
std::vector<int32_t>& GimmickAppearances() {
    static std::vector<int32_t> counts;
    return counts;
}

namespace {

GimmickState* SearchOwner(void* context) {
    return static_cast<GimmickState*>(context);
}

// The cell test of the searches: the water the traveller sails for swimming
// categories, else land. Not the swimmers' water test: the ways start and
// end on the map's border, where that test (all four neighbours in the map
// and water) never passes, so no boat would ever find its way.
bool SearchWalkable(int32_t x, int32_t y, void* context) {
    const GimmickState* s = SearchOwner(context);
    const WorldMap& map = s->world->Map();
    return s->searchMovement != 0 ? PathWaterTest(map, x, y) : LandTestOf(map, x, y, s->searchCategory);
}

// 1 straight on, more for a turn the type does not like (fixed when the
// search starts).
uint32_t SearchTurnCost(bool turning, void* context) {
    return turning ? SearchOwner(context)->searchTurnCost : 1;
}

} // namespace

// Marks made for another map size count as absent, so readers see unmarked tiles until the first
// write fits the table to the map.
const uint8_t* GimmickMarks::Find(const MapGrid& map, int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || uint32_t(x) >= map.GetWidth() || uint32_t(y) >= map.GetHeight() ||
        width_ != map.GetWidth() || height_ != map.GetHeight())
        return nullptr;
    return &tiles_[size_t(y) * width_ + size_t(x)];
}

uint8_t* GimmickMarks::Fit(const MapGrid& map, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || uint32_t(x) >= map.GetWidth() || uint32_t(y) >= map.GetHeight())
        return nullptr;
    // A change of map size throws away all marks, since the row length has changed and the old
    // positions mean nothing.
    if (width_ != map.GetWidth() || height_ != map.GetHeight()) {
        width_ = map.GetWidth();
        height_ = map.GetHeight();
        tiles_.assign(size_t(width_) * height_, 0);
    }
    return &tiles_[size_t(y) * width_ + size_t(x)];
}

// Each tile has one byte. The two low bits hold the occupancy: 0 free, 1 a walker, 2 a traveller.
// The next bit is the free extras' own mark, so they and the others can share a tile without
// seeing each other.
uint32_t GimmickMarks::Occupancy(const MapGrid& map, int32_t x, int32_t y) const {
    const uint8_t* tile = Find(map, x, y);
    return tile ? *tile & 3u : 0u;
}

void GimmickMarks::SetOccupancy(const MapGrid& map, int32_t x, int32_t y, uint32_t value) {
    // Only the two low bits are replaced; the free mark in the same byte must survive.
    if (uint8_t* tile = Fit(map, x, y))
        *tile = uint8_t((*tile & ~3u) | (value & 3u));
}

bool GimmickMarks::HasFreeMark(const MapGrid& map, int32_t x, int32_t y) const {
    const uint8_t* tile = Find(map, x, y);
    return tile && (*tile & 4u) != 0;
}

void GimmickMarks::SetFreeMark(const MapGrid& map, int32_t x, int32_t y, bool on) {
    if (uint8_t* tile = Fit(map, x, y))
        *tile = uint8_t(on ? *tile | 4u : *tile & ~4u);
}

void GimmickMarks::Clear() {
    // With the size at 0 the next write sees a mismatch and allocates a zeroed table.
    width_ = height_ = 0;
    tiles_.clear();
}

GimmickState::GimmickState() = default;

// The searches are made at the first journey and then reused. They hold this state's address as
// their context, so the state must stay where it is while they exist.
void GimmickState::MakeSearches() {
    for (auto& search : searches)
        if (!search) {
            search = std::make_unique<PathSearch>(SearchWalkable, SearchTurnCost, this);
            search->SetNodesPerStep(kSearchNodesPerFrame);
        }
}

GimmickState::~GimmickState() = default;

bool GimmickState::SearchesIdle() const {
    for (const auto& search : searches)
        if (search && search->State() != PathSearch::kIdle)
            return false;
    return true;
}

// Leaves the search objects in place for the next journey; StartTravellerSearch asks that both are
// idle before it begins.
void GimmickState::StopSearches() {
    for (auto& search : searches)
        if (search)
            search->Stop();
}

GimmickState& GimmicksOf(World& world) {
    GimmickState& state = world.Attached<GimmickState>();
    // Set on every call, because the extras and the search callbacks reach the map through this
    // pointer.
    state.world = &world;
    return state;
}

const GimmickCategoryRow* GimmickState::CategoryOf(int32_t type) const {
    const GimmickRow* row = GimmickTable::Find(type);
    return row ? GimmickCategoryTable::Find(row->Category) : nullptr;
}

// -1 stands for a type without a category; it matches no movement in SpawnGimmick.
int32_t GimmickState::MovementOf(int32_t type) const {
    const GimmickCategoryRow* category = CategoryOf(type);
    return category ? category->Movement : -1;
}

Gimmick::Gimmick(GimmickState& state, int32_t type, uint32_t now)
    : state_(state), birth_(now), lastStep_(now), lastAnimation_(now), type_(type) {
    const GimmickRow& row = Row();
    // Only types with a limit are counted, and CanSpawnGimmick compares the count with that limit.
    if (row.NrOfAppearances != 0) {
        auto& counts = GimmickAppearances();
        if (size_t(type) >= counts.size())
            counts.resize(size_t(type) + 1, 0);
        ++counts[size_t(type)];
    }
    // The live count raised here is lowered when UpdateGimmicks removes the extra. Whoever drops
    // an extra in another way must correct the count, or the category stays full.
    const int32_t category = row.Category;
    if (category >= 0) {
        if (size_t(category) >= state.categoryLive.size())
            state.categoryLive.resize(size_t(category) + 1, 0);
        ++state.categoryLive[size_t(category)];
    }
}

const GimmickRow& Gimmick::Row() const {
    const GimmickRow* row = GimmickTable::Find(type_);
    return row ? *row : EmptyRow();
}

uint32_t Gimmick::GetSoundCategory() {
    return uint32_t(std::max(Row().SoundIndex, 0));
}

// Advances two separate clocks, the animation and the step, and returns true when a step from one
// tile to the next is complete. Each clock restarts at now, so the lateness of a slow frame is not
// made up by extra steps.
bool Gimmick::TimingStep(uint32_t now) {
    const GimmickRow& row = Row();
    if (AtLeast(Elapsed(now, lastAnimation_), row.AnimationTime)) {
        frame_ = row.NrOfAnimPerRot > 1 ? (frame_ + 1) % row.NrOfAnimPerRot : 0;
        lastAnimation_ = now;
    }
    bool due = false;
    if (AtLeast(Elapsed(now, lastStep_), row.OneSquareTravelTime)) {
        lastStep_ = now;
        // The step just ended counts by the old state, and only then is the next interval's rest
        // drawn. With a travel time of 500 and a step at 1500 that draws a stop, the extra reaches
        // its tile, stands until 2000, and draws again there without moving.
        due = !stopped_;
        stopped_ = state_.random.Percent(row.StopProbability) ? 1 : 0;
    }
    if (stopped_)
        frame_ = 0;
    return due;
}

// A lifetime of 0 or less never runs out. An extra past its time stays while it can be seen and
// dies at the first update after it has left the view. now must come from the clock that gave
// birth_.
bool Gimmick::LifeTest(uint32_t now) {
    const GimmickRow& row = Row();
    // Only a drawn rectangle keeps it alive: the empty one of an extra not
    // drawn (never, or off screen last time) does not.
    const bool drawn = screenRect_.left < screenRect_.right && screenRect_.top < screenRect_.bottom;
    if (row.LifeTime <= 0 || (drawn && Engine::State().started && Engine::IsRectVisible(screenRect_)))
        return false;
    if (Elapsed(now, birth_) >= uint32_t(row.LifeTime)) {
        dead_ = 1;
        return true;
    }
    return false;
}

TileGimmick::TileGimmick(GimmickState& state, int32_t type, uint32_t now, int32_t aX, int32_t aY,
                         uint8_t aDirection)
    : Gimmick(state, type, now), x_(aX), y_(aY), direction_(aDirection & 3) {}

const EngineRect* TileGimmick::GetSoundRect(EngineRect* rect) {
    *rect = {x_, y_, x_, y_};
    return rect;
}

void TileGimmick::Draw(uint32_t now) {
    DrawOnTile(now, x_, y_, direction_);
}

void Gimmick::DrawOnTile(uint32_t now, int32_t x_, int32_t y_, uint8_t direction_) {
    const GimmickRow& row = Row();
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const ScreenPoint p = MapToScreen(x_, y_);
    // The margin of four tile sizes each way lets tall images through and covers the way to the
    // next tile, before any image is fetched.
    const EngineRect around{p.x - 4 * tw, p.y - 4 * th, p.x + 4 * tw, p.y + 4 * th};
    // The name fields are set only for a fetch that follows: left set, they
    // would select the wrong picture (or the placeholder) for the next one.
    const TiledImage* image = nullptr;
    if (Engine::IsRectVisible(around)) {
        GraphicSets::SetFieldA(uint8_t(direction_ % std::max(row.NrOfRotations, 1)));
        GraphicSets::SetFieldB(uint8_t(frame_));
        image = SpriteFetch(kExtrasSet, type_, 0);
    }
    if (!image || image->textures.empty()) {
        // Off screen: no stale rectangle keeps it alive.
        screenRect_ = {1, 1, 1, 1};
        return;
    }
    GraphicSets::SetFieldA(uint8_t(direction_ % std::max(row.NrOfRotations, 1)));
    GraphicSets::SetFieldB(uint8_t(frame_));
    const TiledImage* shadow = SpriteFetch(kExtrasSet, type_, 1);
    EngineRect r = image->ScreenRectAt({x_, y_});
    EngineRect clip = image->FootprintRect(x_, y_, 5);
    // Moves the image down by half of its own height plus half a tile.
    const int32_t down = (r.bottom - r.top + th) / 2;
    r.top += down;
    r.bottom += down;
    int32_t dx = 0, dy = 0;
    // A step to the next tile is half a tile width and half a tile height on screen. With tiles of
    // 64 x 32, a travel time of 500 and 250 elapsed, dx is 16 and dy is 8, half the way. A stopped
    // extra stays on its tile.
    if (row.OneSquareTravelTime > 0 && !stopped_) {
        const int64_t e = int64_t(Elapsed(now, lastStep_));
        dx = int32_t(e * tw / row.OneSquareTravelTime / 2);
        dy = int32_t(e * th / row.OneSquareTravelTime / 2);
        // On screen, direction 0 goes left and down, 1 left and up, 2 right and up, 3 right and
        // down.
        if (direction_ == 0 || direction_ == 1)
            dx = -dx;
        if (direction_ == 1 || direction_ == 2)
            dy = -dy;
    }
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    // Kept for LifeTest, which asks at the next update whether the figure was in view.
    screenRect_ = r;
    // The figure and its shadow keep their transparency in their alpha:
    // both are blended by it, so that their clear texels leave the map as
    // it is (a multiplied figure and an inverted shadow painted a black
    // square around the figure).
    Engine::QueueSpriteTinted(kExtrasLayer, TextureHandle(image->textures[0]), 0xFFFFFFFFu, r, clip, 0,
                              kExtrasBlend, 1, ++state_.drawSequence, 16);
    if (shadow && !shadow->textures.empty()) {
        clip = {clip.left + 5, clip.top + 5, clip.right + 5, clip.bottom + 5};
        Engine::QueueSpriteTinted(kExtrasLayer, TextureHandle(shadow->textures[0]), 0xFFFFFFFFu, r, clip, 0,
                                  kExtrasBlend, 1, ++state_.drawSequence, 16);
    }
}

WalkerGimmick::WalkerGimmick(GimmickState& state, int32_t type, uint32_t now, int32_t aX, int32_t aY,
                             uint8_t aDirection)
    : TileGimmick(state, type, now, aX, aY, aDirection) {
    state_.marks.SetOccupancy(state_.world->Map(), x_, y_, 1);
}

// The mark may have become a traveller's 2 in the meantime; that one is not the walker's to clear.
void WalkerGimmick::RemoveMarks(const MapGrid& map) {
    if (state_.marks.Occupancy(map, x_, y_) == 1)
        state_.marks.SetOccupancy(map, x_, y_, 0);
}

// The tile ahead was chosen one step earlier, and drawing has already carried the figure towards
// it. When the step is due, the walker arrives there and picks its next direction from that tile.
// Between steps only its own tile is checked, so that it dies when the ground changes under it.
void WalkerGimmick::Update(uint32_t now) {
    if (LifeTest(now))
        return;
    WorldMap& map = state_.world->Map();
    const int32_t movement = state_.MovementOf(type_);
    const bool step = TimingStep(now);
    int32_t tx = x_, ty = y_;
    if (step) {
        // On a step the test below concerns the tile ahead, which must also be unoccupied;
        // otherwise it concerns the walker's own tile, whose mark is its own and must not count.
        tx += kDx[direction_];
        ty += kDy[direction_];
    } else if (state_.marks.Occupancy(map, x_, y_) > 1) {
        dead_ = 1;
        return;
    }
    if (!WalkerCanEnter(state_, map, movement, tx, ty, type_, step)) {
        dead_ = 1;
        return;
    }
    if (!step)
        return;
    const std::array<int32_t, 4> order = TurnOrder(state_.random, Row().TurnProbability);
    int32_t chosen = -1;
    for (int32_t i = 0; i < 4 && chosen < 0; ++i) {
        const int32_t d = (order[size_t(i)] + direction_) & 3;
        const int32_t nx = tx + kDx[d], ny = ty + kDy[d];
        // The last try, turning back, may lead to an occupied tile. It is the tile being left,
        // which still has this walker's own mark and would otherwise always be refused.
        if (!WalkerCanEnter(state_, map, movement, nx, ny, type_, i < 3))
            continue;
        // Turning back also looks one tile further and is given up when a layer 1 object stands
        // there.
        if (order[size_t(i)] == 2) {
            const int32_t bx = nx + kDx[d], by = ny + kDy[d];
            if (InMap(map, bx, by) && map.GetLayer1Object(uint32_t(bx), uint32_t(by)))
                continue;
        }
        chosen = d;
    }
    if (chosen < 0) {
        dead_ = 1;
        return;
    }
    direction_ = uint8_t(chosen);
    // The old mark is cleared while x_ and y_ still name the old tile. The exits above leave it in
    // place, and UpdateGimmicks clears it with the dead walker.
    RemoveMarks(map);
    x_ = tx;
    y_ = ty;
    state_.marks.SetOccupancy(map, x_, y_, 1);
}

FreeGimmick::FreeGimmick(GimmickState& state, int32_t type, uint32_t now, int32_t aX, int32_t aY,
                         uint8_t aDirection)
    : TileGimmick(state, type, now, aX, aY, aDirection) {
    state_.marks.SetFreeMark(state_.world->Map(), x_, y_, true);
}

void FreeGimmick::RemoveMarks(const MapGrid& map) {
    state_.marks.SetFreeMark(map, x_, y_, false);
}

// Free extras ask nothing of the ground; only the map's bounds and the free marks of others steer
// them.
void FreeGimmick::Update(uint32_t now) {
    if (LifeTest(now) || !TimingStep(now))
        return;
    MapGrid& map = state_.world->Map();
    // Cleared before the move and before the choice of direction, so the tile just left counts as
    // free and turning back remains possible.
    RemoveMarks(map);
    x_ += kDx[direction_];
    y_ += kDy[direction_];
    if (!InMap(map, x_, y_)) {
        dead_ = 1;
        return;
    }
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    // Moving method 2 keeps its direction for life and ends on the border tile it is heading for,
    // before a step could take it off the map.
    if (Row().MovingMethod == 2) {
        const bool edge = (direction_ == 0 && y_ >= h - 1) || (direction_ == 1 && x_ < 1) ||
                          (direction_ == 2 && y_ < 1) || (direction_ == 3 && x_ >= w - 1);
        if (edge) {
            dead_ = 1;
            return;
        }
    } else {
        const std::array<int32_t, 4> order = TurnOrder(state_.random, Row().TurnProbability);
        int32_t chosen = -1;
        for (int32_t i = 0; i < 4 && chosen < 0; ++i) {
            const int32_t d = (order[size_t(i)] + direction_) & 3;
            const int32_t nx = x_ + kDx[d], ny = y_ + kDy[d];
            if (InMap(map, nx, ny) && !state_.marks.HasFreeMark(map, nx, ny))
                chosen = d;
        }
        if (chosen < 0) {
            dead_ = 1;
            return;
        }
        direction_ = uint8_t(chosen);
    }
    state_.marks.SetFreeMark(map, x_, y_, true);
}

ScreenGimmick::ScreenGimmick(GimmickState& state, int32_t type, uint32_t now, int32_t screenWidth)
    : Gimmick(state, type, now), y_(-128) {
    // A screen of 256 pixels or less leaves no room to choose: the figure
    // starts at 64.
    const int32_t room = screenWidth - 256;
    x_ = 64 + (room > 0 ? int32_t(state.random.Next() % uint32_t(room)) : 0);
}

void ScreenGimmick::Update(uint32_t) {
    // Figures on the screen live by real time, not by the time passed in. Their birth, steps and
    // drawing must all use this clock, or the elapsed times would be meaningless.
    const uint32_t now = state_.inputs.realMs;
    if (LifeTest(now))
        return;
    // The figure shows only while the user is idle and vanishes at the first update after the idle
    // time has fallen below the limit.
    if (state_.inputs.idleSeconds < uint32_t(std::max(Row().IdleTime, 0))) {
        dead_ = 1;
        return;
    }
    if (!TimingStep(now))
        return;
    y_ += kScreenStep;
    if (x_ > state_.inputs.screenWidth || y_ > state_.inputs.screenHeight)
        dead_ = 1;
}

void ScreenGimmick::Draw(uint32_t) {
    const uint32_t now = state_.inputs.realMs;
    GraphicSets::SetFieldB(uint8_t(frame_));
    const TiledImage* image = SpriteFetch(kExtrasSet, type_, 0);
    if (!image || image->textures.empty()) {
        screenRect_ = {1, 1, 1, 1};
        return;
    }
    const int32_t travel = Row().OneSquareTravelTime;
    // Slides evenly through one step: 40 pixels per travel time, so after half of it the image is
    // 20 pixels lower. Update then adds the full step to y_ as the elapsed time starts again from
    // 0.
    const int32_t moved =
        travel > 0 && !stopped_ ? int32_t(int64_t(Elapsed(now, lastStep_)) * kScreenStep / travel) : 0;
    screenRect_ = {x_, y_ + moved, x_ + image->imageWidth, y_ + moved + image->imageHeight};
    Engine::QueueTexturedRect(kScreenLayer, TextureHandle(image->textures[0]), screenRect_, 0xFFFFFFFFu, 1,
                              1);
}

// This rectangle is in screen pixels, while the extras on tiles give tile coordinates.
const EngineRect* ScreenGimmick::GetSoundRect(EngineRect* rect) {
    *rect = screenRect_;
    return rect;
}

std::unique_ptr<PathGimmick> PathGimmick::Create(GimmickState& state, int32_t type, uint32_t now,
                                                 std::vector<TilePoint> path) {
    // A journey needs a start and an end; the constructor takes the size minus one as its index
    // and relies on the way not being empty.
    if (path.size() < 2)
        return nullptr;
    return std::unique_ptr<PathGimmick>(new PathGimmick(state, type, now, std::move(path)));
}

// The way is stored end first, so the journey starts at the last entry and index_ counts down.
// path_ has to be initialised before index_, which reads its size.
PathGimmick::PathGimmick(GimmickState& state, int32_t type, uint32_t now, std::vector<TilePoint> path)
    : Gimmick(state, type, now), path_(std::move(path)), index_(path_.size() - 1) {
    const TilePoint p = path_[index_];
    state_.marks.SetOccupancy(state_.world->Map(), p.x, p.y, 2);
}

void PathGimmick::RemoveMarks(const MapGrid& map) {
    const TilePoint p = path_[index_];
    if (state_.marks.Occupancy(map, p.x, p.y) == 2)
        state_.marks.SetOccupancy(map, p.x, p.y, 0);
}

const EngineRect* PathGimmick::GetSoundRect(EngineRect* rect) {
    const TilePoint p = path_[index_];
    *rect = {p.x, p.y, p.x, p.y};
    return rect;
}

// On land a walker's mark of 1 does not stop a traveller, only another traveller's 2 does; the
// walker stepped on then dies at its next update. On water the marks are not asked at all.
bool PathGimmick::CanEnter(const WorldMap& map, TilePoint p, bool needFree) const {
    if (state_.MovementOf(type_) == 1)
        return PathWaterTest(map, p.x, p.y);
    return GimmickLandTest(state_, map, p.x, p.y, type_, false) &&
           (!needFree || state_.marks.Occupancy(map, p.x, p.y) < 2);
}

// The direction follows from the next point of the way. At its end, or if the two points are not
// neighbours, 0 is returned.
uint8_t PathGimmick::Direction() const {
    if (index_ == 0)
        return 0;
    const TilePoint a = path_[index_], b = path_[index_ - 1];
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    for (uint8_t d = 0; d < 4; ++d)
        if (kDx[d] == dx && kDy[d] == dy)
            return d;
    return 0;
}

void PathGimmick::Update(uint32_t now) {
    if (LifeTest(now))
        return;
    WorldMap& map = state_.world->Map();
    const bool step = TimingStep(now);
    // The step that would reach the last point ends the journey, so index_ stays at 1 or more and
    // there is always a next point.
    if (step && index_ <= 1) {
        dead_ = 1;
        return;
    }
    const size_t next = step ? index_ - 1 : index_;
    if (!CanEnter(map, path_[next], step)) {
        dead_ = 1;
        return;
    }
    if (!step)
        return;
    // Something built on the way ahead ends the journey.
    for (size_t k = next; k >= 1 && k + 3 > next; --k) {
        const TilePoint p = path_[k];
        if (InMap(map, p.x, p.y) && (map.GetLayer1Object(uint32_t(p.x), uint32_t(p.y)) ||
                                     (map.GetCellKind(uint32_t(p.x), uint32_t(p.y)) == kCellWaterway &&
                                      map.GetWaterwayValue(uint32_t(p.x), uint32_t(p.y)) != 0))) {
            dead_ = 1;
            return;
        }
    }
    // RemoveMarks clears the tile at index_, so index_ may change only after it.
    state_.marks.SetOccupancy(map, path_[next].x, path_[next].y, 2);
    RemoveMarks(map);
    index_ = next;
}

void PathGimmick::Draw(uint32_t now) {
    const TilePoint p = path_[index_];
    DrawOnTile(now, p.x, p.y, Direction());
}

bool GimmickLandTest(const GimmickState& state, const WorldMap& map, int32_t x, int32_t y, int32_t type,
                     bool needFree) {
    if (needFree && state.marks.Occupancy(map, x, y) != 0)
        return false;
    return LandTestOf(map, x, y, state.CategoryOf(type));
}

bool GimmickWaterTest(const GimmickState& state, const WorldMap& map, int32_t x, int32_t y, int32_t type,
                      bool needFree) {
    // All four neighbours must be water as well, so these extras keep a tile away from the shore.
    // The restrictions are compared with the water colour index here, not with the terrain index
    // as on land.
    if (!InMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const uint32_t kind = map.GetCellKind(ux, uy);
    if (kind != kCellPlain && kind != kCellWaterway)
        return false;
    if (needFree && state.marks.Occupancy(map, x, y) != 0)
        return false;
    if (kind == kCellWaterway && map.GetWaterwayValue(ux, uy) != 0)
        return false;
    for (int d = 0; d < 4; ++d) {
        const int32_t nx = x + kDx[d], ny = y + kDy[d];
        if (!InMap(map, nx, ny) || !map.IsWater(uint32_t(nx), uint32_t(ny)))
            return false;
    }
    if (!map.IsWater(ux, uy))
        return false;
    return MatchesRestrictions(state.CategoryOf(type), int32_t(map.GetWaterColourIndex(ux, uy)));
}

void InitGimmickTileLists() {
    InitGimmickTileLists(CurrentWorld());
}

void InitGimmickTileLists(World& world) {
    GimmickState& s = GimmicksOf(world);
    // The searches were started with the old map's size and tiles and cannot go on over a new one.
    s.StopSearches();
    const MapTerrain& map = world.Map();
    s.landBlocks.clear();
    s.waterBlocks.clear();
    s.landEdges.clear();
    s.waterEdges.clear();
    s.width = int32_t(map.Grid().GetWidth());
    s.height = int32_t(map.Grid().GetHeight());
    const int32_t w = s.width, h = s.height;
    // Each 4 x 4 block is sorted by its first cell alone, so a land block may hold water cells;
    // the spawn tests check the chosen cell itself. The lists hold block numbers: x = 12 is stored
    // as 3 and multiplied by 4 again on use.
    for (int32_t y = 0; y < h - 1; y += 4)
        for (int32_t x = 0; x < w - 1; x += 4)
            (map.IsWater(uint32_t(x), uint32_t(y)) ? s.waterBlocks : s.landBlocks)
                .push_back({uint16_t(x / 4), uint16_t(y / 4)});
    // Two cells match when terrain type and mixture are equal; a cell or row not found counts as 0
    // in both.
    const auto same = [&map](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        const WorldCell* a = map.Grid().FindCell(uint32_t(ax), uint32_t(ay));
        const WorldCell* b = map.Grid().FindCell(uint32_t(bx), uint32_t(by));
        const TerrainRow* ta = a ? TerrainTable::Find(int32_t(a->TerrainIndex())) : nullptr;
        const TerrainRow* tb = b ? TerrainTable::Find(int32_t(b->TerrainIndex())) : nullptr;
        const int32_t typeA = ta ? ta->TerrainType : 0, typeB = tb ? tb->TerrainType : 0;
        const int32_t mixA = ta ? ta->TerrainMixtureTyp : 0, mixB = tb ? tb->TerrainMixtureTyp : 0;
        return typeA == typeB && mixA == mixB;
    };
    const auto take = [&](int32_t x, int32_t y) {
        (map.IsWater(uint32_t(x), uint32_t(y)) ? s.waterEdges : s.landEdges)
            .push_back({uint16_t(x), uint16_t(y)});
    };
    if (w < 2 || h < 2)
        return;
    // The border is taken in pairs, 1 and 2, 3 and 4 and so on, and only pairs of matching terrain
    // are listed, by their first tile. StartTravellerSearch may move on to the second tile of the
    // pair.
    for (int32_t y : {0, h - 1})
        for (int32_t x = 1; x < w - 1; x += 2)
            if (same(x, y, x + 1, y))
                take(x, y);
    for (int32_t x : {0, w - 1})
        for (int32_t y = 1; y < h - 1; y += 2)
            if (same(x, y, x, y + 1))
                take(x, y);
}

bool CanSpawnGimmick(int32_t type, const GimmickInputs& in) {
    return CanSpawnGimmick(CurrentWorld(), type, in);
}

bool CanSpawnGimmick(World& world, int32_t type, const GimmickInputs& in) {
    const GimmickRow* row = GimmickTable::Find(type);
    GimmickState& s = GimmicksOf(world);
    const GimmickCategoryRow* category = row ? GimmickCategoryTable::Find(row->Category) : nullptr;
    if (!row || !category || row->Category < 0)
        return false;
    if (size_t(row->Category) >= s.categoryLive.size())
        s.categoryLive.resize(size_t(row->Category) + 1, 0);
    auto& appearances = GimmickAppearances();
    if (size_t(type) >= appearances.size())
        appearances.resize(size_t(type) + 1, 0);
    if ((uint32_t(row->RegionCode) & CurrentWorld().uiState.Region) == 0)
        return false;
    // The category's limit grows with the map: 256 x 256 tiles and a factor of 0.05 give 25.6, so
    // 25 extras. Larger results are held at the top of the 32 bit range, which also keeps the
    // product below within 64 bits.
    const double limit = double(s.width + s.height) * NonNegative(category->AppearanceFactor);
    const int64_t max = limit < 2147483647.0 ? int64_t(limit) : 2147483647;
    const int64_t live = s.categoryLive[size_t(row->Category)];
    // Also ensures that max is above 0 before it is divided by below.
    if (live >= max)
        return false;
    // The count covers every extra of the type ever made, so the limit does not free up when one
    // dies.
    if (row->NrOfAppearances != 0 && appearances[size_t(type)] >= row->NrOfAppearances)
        return false;
    if (in.year < uint32_t(row->AppearanceYearStart) ||
        (row->AppearanceYearEnd != 0 && in.year > uint32_t(row->AppearanceYearEnd)))
        return false;
    // The inputs count months from 0 and the table from 1. In all three date tests an end of 0
    // means no end.
    const int64_t month = int64_t(in.month) + 1;
    if (month < row->AppearanceMonthStart ||
        (row->AppearanceMonthEnd != 0 && month > row->AppearanceMonthEnd))
        return false;
    if (int64_t(in.day) < row->AppearanceDayStart ||
        (row->AppearanceDayEnd != 0 && in.day > uint32_t(row->AppearanceDayEnd)))
        return false;
    // The two searches serve one journey at a time, so no other traveller may appear until they
    // are idle.
    if (row->MovingMethod == 1 && !s.SearchesIdle())
        return false;
    if (row->MovingMethod == 4 && in.idleSeconds < uint32_t(std::max(row->IdleTime, 0)))
        return false;
    const double chance = std::min(NonNegative(row->ChanceToAppear), 1.0);
    const uint64_t ppm = uint64_t(chance * 1000000.0);
    const uint64_t a = uint64_t(0xFFFFFFFFu) * ppm / 1000000;
    // The chance falls as the category fills up. With a chance of 0.5, a limit of 20 and 15 alive,
    // 5/20 of it remains, or 0.125. The random number is drawn only after all other conditions
    // have passed.
    const uint64_t threshold = a * uint64_t(max - live) / uint64_t(max);
    return s.random.Next() < threshold;
}

namespace {

// Starts the searches of a traveller from one edge point to another by way
// of a random block; the traveller is made when both have found their way.
bool StartTravellerSearch(GimmickState& s, int32_t type, int32_t movement) {
    const std::vector<EdgePoint>& edges = movement == 0 ? s.landEdges : s.waterEdges;
    const std::vector<BlockPos>& blocks = movement == 0 ? s.landBlocks : s.waterBlocks;
    // At least three edge points are required, so the loop below can always find a second one that
    // differs from the first.
    if (!s.SearchesIdle() || edges.size() < 3 || blocks.empty())
        return false;
    const size_t first = s.random.Next() % edges.size();
    size_t last = first;
    while (last == first)
        last = s.random.Next() % edges.size();
    TilePoint start{edges[first].x, edges[first].y}, end{edges[last].x, edges[last].y};
    // Each edge point stands for a pair of tiles. The start takes the second tile on the left and
    // bottom borders, the end takes it on the top and right ones. A traveller coming in and one
    // going out at the same point therefore use different tiles.
    if (start.x == 0)
        start.y += 1;
    else if (start.y + 1 == s.height)
        start.x += 1;
    if (end.y == 0)
        end.x += 1;
    else if (end.x + 1 == s.width)
        end.y += 1;
    const BlockPos b = blocks[s.random.Next() % blocks.size()];
    const TilePoint via{b.x * 4, b.y * 4};
    // The search callbacks read these fields, so they must be set before the searches start and
    // stay unchanged until they end.
    s.searchType = type;
    s.searchMovement = movement;
    s.searchCategory = s.CategoryOf(type);
    const GimmickRow* row = GimmickTable::Find(type);
    // A turn chance above 100 percent costs no less than a step.
    s.searchTurnCost = uint32_t(std::max(2 - std::clamp(row ? row->TurnProbability : 0, 0, 100) / 100, 1));
    s.MakeSearches();
    const uint32_t tiles =
        std::max(kSearchLeastTiles, kSearchTilesPerSide * (uint32_t(s.width) + uint32_t(s.height)));
    // Both searches meet at the block's first cell, which lets them run side by side. If the
    // second cannot start, the first is stopped too.
    const bool ok = s.searches[0]->Start(start.x, start.y, via.x, via.y, s.width, s.height, tiles) &&
                    s.searches[1]->Start(via.x, via.y, end.x, end.y, s.width, s.height, tiles);
    if (!ok)
        s.StopSearches();
    return ok;
}

// One slice of each search; the traveller once both have found their way.
void DriveSearches(GimmickState& s, uint32_t now) {
    if (s.SearchesIdle())
        return;
    int32_t states[2];
    for (int i = 0; i < 2; ++i)
        states[i] = s.searches[size_t(i)]->Step();
    // A negative state is a failure, and half a way is of no use, so either one ends both.
    if (states[0] < 0 || states[1] < 0) {
        s.StopSearches();
        return;
    }
    if (states[0] != PathSearch::kFound || states[1] != PathSearch::kFound)
        return;
    // The second search's way (end first) and then the first's (the point
    // on the way first, so it is left out): the traveller starts at the
    // back and walks to the front.
    std::vector<TilePoint> path;
    for (auto [x, y] : s.searches[1]->Path())
        path.push_back({x, y});
    const auto head = s.searches[0]->Path();
    // If the second way is end, A, via and the first is via, B, start, the result is end, A, via,
    // B, start.
    for (size_t i = 1; i < head.size(); ++i)
        path.push_back({head[i].first, head[i].second});
    const int32_t type = s.searchType;
    s.StopSearches();
    // A journey whose first tile is in view is dropped, so that no traveller appears before the
    // player's eyes.
    if (path.empty() || TileVisible(path.back().x, path.back().y))
        return;
    const WorldMap& map = s.world->Map();
    const TilePoint first = path.back();
    // The searches ran over many frames, and the start may have been built on or taken by another
    // traveller since.
    const bool startsWell = s.MovementOf(type) == 1
                                ? PathWaterTest(map, first.x, first.y)
                                : GimmickLandTest(s, map, first.x, first.y, type, false) &&
                                      s.marks.Occupancy(map, first.x, first.y) < 2;
    if (!startsWell)
        return;
    if (auto traveller = PathGimmick::Create(s, type, now, std::move(path)))
        s.list.push_back(std::move(traveller));
}

} // namespace

bool SpawnGimmick(int32_t type, uint32_t now) {
    return SpawnGimmick(CurrentWorld(), type, now);
}

bool SpawnGimmick(World& world, int32_t type, uint32_t now) {
    GimmickState& s = GimmicksOf(world);
    const GimmickRow* row = GimmickTable::Find(type);
    const GimmickCategoryRow* category = s.CategoryOf(type);
    if (!row || !category)
        return false;
    WorldMap& map = world.Map();
    // The two top bits give a direction from 0 to 3, the first one tried below.
    const uint8_t d = uint8_t(s.random.Next() >> 30);
    const int32_t movement = category->Movement;
    const auto placeWalker = [&](const std::vector<BlockPos>& blocks) {
        if (blocks.empty())
            return false;
        const BlockPos b = blocks[s.random.Next() % blocks.size()];
        // Picks one of the 16 cells of the block. The cell can lie beyond the border on a map
        // whose size is not a multiple of 4; the entry test refuses it then.
        const int32_t x = b.x * 4 + int32_t(s.random.Next() >> 30);
        const int32_t y = b.y * 4 + int32_t(s.random.Next() >> 30);
        if (TileVisible(x, y) || !WalkerCanEnter(s, map, movement, x, y, type, true))
            return false;
        // The walker must face a tile it can enter, as its first step goes there untested by any
        // choice. With d = 2 the directions 2, 3, 0 and 1 are tried.
        for (int k = 0; k < 4; ++k) {
            const uint8_t dir = uint8_t((d + k) & 3);
            if (WalkerCanEnter(s, map, movement, x + kDx[dir], y + kDy[dir], type, true)) {
                s.list.push_back(std::make_unique<WalkerGimmick>(s, type, now, x, y, dir));
                return true;
            }
        }
        return false;
    };
    switch (movement) {
    case 2:
        return placeWalker(s.landBlocks);
    case 0:
    case 1:
        // True here means that the searches have started; DriveSearches makes the traveller some
        // frames later, or not at all.
        if (row->MovingMethod == 1)
            return StartTravellerSearch(s, type, movement);
        return row->MovingMethod == 0 && placeWalker(movement == 0 ? s.landBlocks : s.waterBlocks);
    case 3: {
        if (s.width <= 0 || s.height <= 0)
            return false;
        int32_t x = int32_t((s.random.Next() >> 20) % uint32_t(s.width));
        int32_t y = int32_t((s.random.Next() >> 20) % uint32_t(s.height));
        uint8_t dir = d;
        // The extra starts on the border opposite to its heading and so crosses the whole map:
        // direction 0 raises y and starts at y = 0.
        if (row->MovingMethod == 2) {
            if (d == 0)
                y = 0;
            else if (d == 1)
                x = s.width - 1;
            else if (d == 2)
                y = s.height - 1;
            else
                x = 0;
        } else {
            // Other free extras need a first tile that lies in the map and has no free mark, tried
            // clockwise or not from d alone.
            int32_t chosen = -1;
            for (int k = 0; k < 4 && chosen < 0; ++k) {
                const int32_t nd = (d + k) & 3;
                if (InMap(map, x + kDx[nd], y + kDy[nd]) &&
                    !s.marks.HasFreeMark(map, x + kDx[nd], y + kDy[nd]))
                    chosen = nd;
            }
            if (chosen < 0)
                return false;
            dir = uint8_t(chosen);
        }
        if (!InMap(map, x, y) || TileVisible(x, y) || s.marks.HasFreeMark(map, x, y))
            return false;
        s.list.push_back(std::make_unique<FreeGimmick>(s, type, now, x, y, dir));
        return true;
    }
    case 4:
        // Born on the real clock, which its updates and drawing use as well.
        s.list.push_back(std::make_unique<ScreenGimmick>(s, type, s.inputs.realMs, s.inputs.screenWidth));
        return true;
    default:
        return false;
    }
}

void UpdateGimmicks(uint32_t now, const GimmickInputs& inputs) {
    UpdateGimmicks(CurrentWorld(), now, inputs);
}

void UpdateGimmicks(World& world, uint32_t now, const GimmickInputs& inputs) {
    GimmickState& s = GimmicksOf(world);
    // Stored even when paused, because drawing and the sounds go on and read the real time from
    // here.
    s.inputs = inputs;
    if (inputs.paused)
        return;
    MapGrid& map = world.Map();
    s.width = int32_t(map.GetWidth());
    s.height = int32_t(map.GetHeight());
    // All extras move before any is removed, so the mark of one that dies in this round still
    // blocks its tile for those after it.
    for (auto& g : s.list)
        g->Update(now);
    std::erase_if(s.list, [&](std::unique_ptr<Gimmick>& g) {
        if (!g->IsDead())
            return false;
        // The marks must go before the extra does, since only it knows which tile it holds.
        g->RemoveMarks(map);
        const GimmickRow* row = GimmickTable::Find(g->Type());
        if (row && row->Category >= 0 && size_t(row->Category) < s.categoryLive.size())
            --s.categoryLive[size_t(row->Category)];
        return true;
    });
    // Runs after the removal, so places freed in this frame can be filled at once. A failed
    // attempt is not repeated; the type gets its next chance in the next frame.
    for (int32_t type = 0; type < GimmickTable::RowCount(); ++type)
        if (GimmickTable::Find(type) && CanSpawnGimmick(world, type, inputs))
            SpawnGimmick(world, type, now);
    DriveSearches(s, now);
}

void DrawGimmicks(World& world, uint32_t now) {
    GimmickState& s = GimmicksOf(world);
    const bool sound = IsSoundEnabled() && IsSoundAvailable() && InterfaceStateOf(world).AmbientEffectsOn();
    for (auto& g : s.list) {
        g->Draw(now);
        // Comes after Draw, because the figures on the screen give the rectangle set there as the
        // place of their sound.
        if (sound)
            g->SoundEmitter::Update(s.inputs.realMs);
    }
}

void DeleteAllGimmicks() {
    DeleteAllGimmicks(CurrentWorld());
}

void DeleteAllGimmicks(World& world) {
    GimmickState& s = GimmicksOf(world);
    MapGrid& map = world.Map();
    for (auto& g : s.list)
        g->RemoveMarks(map);
    s.list.clear();
    s.marks.Clear();
    // The live counts return to 0 with the list, while the appearance counts stay: a type that has
    // used up its appearances does not come back.
    std::fill(s.categoryLive.begin(), s.categoryLive.end(), 0);
}

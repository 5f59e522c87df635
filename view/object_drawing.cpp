#include "view/object_drawing.h"
#include "view/object_drawing_parts.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/sound_events.h"
#include "view/text_queue.h"
#include "world/bridge_span.h"
#include "world/building.h"
#include "world/headquarter.h"
#include "world/player.h"
#include "world/special_building.h"
#include "world/storage_hall.h"
#include "world/yearly_modifiers.h"

#include <algorithm>

namespace {

constexpr int32_t kFactoryKind = 3;
constexpr int32_t kSignKind = 5;
constexpr int32_t kFenceKind = 7;
constexpr int32_t kIconKind = 12;
constexpr int32_t kSmokeNumber = 4;
constexpr int32_t kSmokeLayer = 2;
constexpr int32_t kAnimalFarmFence = 2;
constexpr int32_t kAttractionFence = 7;
constexpr int32_t kCropFieldFrame = 93;
constexpr int32_t kAnimalFarm = 4;
constexpr int32_t kCropFarm = 3;
constexpr int32_t kAttraction = 6;
// Every object picture is laid over what is under it by its alpha; an
// owner colour other than white tints the picture itself (texel times
// colour) under the same blend, never multiplying into the ground.
constexpr int32_t kBlendPlain = 1;
// The image drawer's request modes of a factory's pictures: queued as they
// are (smoke, a site's hoarding) or tinted by the owner's colour, whose
// alpha is the building's construction alpha (modules, the main building,
// a pasture fence).
constexpr uint32_t kQueuePlain = DrawImageParams::kQueue;
constexpr uint32_t kQueueTinted = DrawImageParams::kQueue | 1;
// The most frames a module picture holds (field B 0 the still picture).
constexpr int32_t kMaxModuleFrames = 16;

uint32_t DepthKey(ObjectHandle id, uint32_t low) {
    return id << 4 | low;
}

} // namespace

uint32_t ObjectDepthKey(ObjectHandle id, uint32_t low) {
    return DepthKey(id, low);
}

namespace {

uint32_t OwnerColour(const MapObject& object) {
    const int32_t c = GetObjectOwnerColour(object, object.GetWorld());
    return c == -1 ? 0xFFFFFFFFu : uint32_t(c);
}

} // namespace

uint32_t ObjectOwnerColour(const MapObject& object) {
    return OwnerColour(object);
}

// Queues a picture placed on the map at tile (x, y) with a footprint part.
bool QueueAt(const TiledImage* image, int32_t x, int32_t y, int32_t part, uint32_t colour, int32_t blend,
             uint32_t key, int32_t layer, uint32_t param1) {
    if (!image || image->textures.empty())
        return false;
    EngineRect screen, footprint;
    image->PlaceOnMap(x, y, screen, footprint, part);
    return Engine::QueueSpriteTinted(layer, TextureHandle(image->textures[0]), colour, screen, footprint,
                                     param1, blend, 1, key, 0);
}

namespace {

// Hands the whole picture, every texture cell of it, to the image drawer
// with a request mode into the screen rectangle; the number of items
// queued on the layer.
int32_t SubmitImage(const TiledImage* image, const EngineRect& screen, const EngineRect& footprint,
                    uint32_t mode, uint32_t colour, uint32_t key, int32_t layer, int32_t filter = 1) {
    DrawLayer* items = Engine::Layer(layer);
    if (!image || image->textures.empty() || !items)
        return 0;
    const size_t before = items->items.size();
    DrawImageParams& p = GetDrawImageParams();
    p.SetTarget(screen, kBlendPlain, filter);
    p.SetSource(layer, footprint, 0, key, 0);
    p.colour = colour;
    p.requestFlags = mode;
    DrawImage(image);
    return int32_t(items->items.size() - before);
}

// A picture placed on the map at tile (x, y) through the image drawer.
int32_t SubmitAt(const TiledImage* image, int32_t x, int32_t y, uint32_t mode, uint32_t colour, uint32_t key,
                 int32_t filter) {
    if (!image)
        return 0;
    EngineRect screen, footprint;
    image->PlaceOnMap(x, y, screen, footprint, 0);
    return SubmitImage(image, screen, footprint, mode, colour, key, 1, filter);
}

// A fence image on one side of a tile: moved by sixteenths of a tile from
// the tile's point, its footprint the matching edge.
int32_t QueueFence(const TiledImage* image, const FenceTile& t, uint32_t colour, uint32_t mode,
                   uint32_t key) {
    if (!image || image->textures.empty())
        return 0;
    static constexpr int32_t kOffsets[4][2] = {{2, -6}, {1, 2}, {-6, 2}, {-7, -5}};
    static constexpr int32_t kParts[4] = {3, 2, 4, 1};
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const ScreenPoint p = MapToScreen(t.x, t.y);
    const int32_t left = p.x + kOffsets[t.side][0] * tw / 16 - image->zoomedHotspotX;
    const int32_t top = p.y + kOffsets[t.side][1] * th / 16 - image->zoomedHotspotY;
    const EngineRect screen{left, top, left + image->zoomedWidth, top + image->zoomedHeight};
    EngineRect footprint = image->FootprintRect(t.x, t.y, kParts[t.side]);
    if (t.side == 3)
        footprint.right = footprint.left;
    return SubmitImage(image, screen, footprint, mode, colour, key, 1);
}

int32_t DrawFences(const std::vector<FenceTile>& tiles, int32_t number, uint32_t colour, uint32_t mode,
                   uint32_t key) {
    int32_t n = 0;
    for (const FenceTile& t : tiles) {
        GraphicSets::SetFieldA(uint8_t(t.fieldA));
        n += QueueFence(SpriteFetch(kFenceKind, number, 0), t, colour, mode, key);
    }
    return n;
}

} // namespace

// The name sign over a tile: the three sign pictures and the text on them.
int32_t DrawSign(World& world, int32_t x, int32_t y, const std::string& text, uint32_t key) {
    // The name is centred on the board: in the sign's picture the board's
    // middle lies 59/128 across and 18/56 down.
    constexpr int32_t kBoardFrame = 4, kNameFont = 1;
    int32_t n = 0;
    for (int32_t frame : {0, kBoardFrame, 5})
        n += QueueAt(SpriteFetch(kSignKind, 6, frame), x, y, 0, 0xFFFFFFFFu, kBlendPlain, key, 2) ? 1 : 0;
    const TiledImage* board = SpriteFetch(kSignKind, 6, kBoardFrame);
    if (!text.empty() && board) {
        EngineRect at, footprint;
        board->PlaceOnMap(x, y, at, footprint, 0);
        const int32_t cx = at.left + (at.right - at.left) * 59 / 128;
        const int32_t cy = at.top + (at.bottom - at.top) * 18 / 56;
        QueueScreenString(world, cx - FontManager::GetTextWidth(kNameFont, text) / 2,
                          cy - FontManager::GetTextHeight(kNameFont) / 2, text, kNameFont, 0xFFFFFFFFu);
    }
    return n;
}

// Every town's name sign over its centre tile while the signs are shown:
// a left end, as many middle pieces as the name and the left end need, a
// right end, one layer above the buildings, the name centred across them.
int32_t DrawCityNameSigns(World& world) {
    if (!ObjectDrawSwitchesOf().signs)
        return 0;
    constexpr int32_t kTownSign = 5, kTownSignFont = 1, kSignLayer = 2;
    int32_t n = 0;
    for (int32_t index = 1; index <= GetCityCount(world); ++index) {
        const City* city = GetCity(world, index);
        if (!city)
            continue;
        const TiledImage* left = SpriteFetch(kSignKind, kTownSign, 0);
        const TiledImage* middle = SpriteFetch(kSignKind, kTownSign, 1);
        const TiledImage* right = SpriteFetch(kSignKind, kTownSign, 2);
        if (!left || !middle || !right || left->textures.empty() || middle->textures.empty() ||
            right->textures.empty() || middle->zoomedWidth <= 0)
            continue;
        const std::string& name = city->GetName();
        const int32_t textWidth = FontManager::GetTextWidth(kTownSignFont, name);
        const int32_t pieces =
            (textWidth + left->zoomedWidth + middle->zoomedWidth - 1) / middle->zoomedWidth;
        const int32_t width = left->zoomedWidth + pieces * middle->zoomedWidth + right->zoomedWidth;
        EngineRect at, footprint;
        middle->PlaceOnMap(city->GetCentreX(), city->GetCentreY(), at, footprint, 0);
        const ScreenPoint centre = MapToScreen(city->GetCentreX(), city->GetCentreY());
        int32_t x = centre.x - width / 2;
        const uint32_t key = DepthKey(city->GetCentreFactoryId(), 2);
        const auto queue = [&](const TiledImage* image) {
            const EngineRect screen{x, at.top, x + image->zoomedWidth, at.top + image->zoomedHeight};
            x += image->zoomedWidth;
            n += Engine::QueueSpriteTinted(kSignLayer, TextureHandle(image->textures[0]), 0xFFFFFFFFu, screen,
                                           footprint, 0, kBlendPlain, 1, key, 0)
                     ? 1
                     : 0;
        };
        queue(left);
        for (int32_t i = 0; i < pieces; ++i)
            queue(middle);
        queue(right);
        if (!name.empty()) {
            const int32_t textHeight = FontManager::GetTextHeight(kTownSignFont);
            QueueScreenString(world, centre.x - textWidth / 2,
                              at.top + (middle->zoomedHeight - textHeight) / 2, name, kTownSignFont,
                              0xFFFFFFFFu);
        }
    }
    return n;
}

// The owner's icon above a tile while the icons are switched on.
int32_t DrawOwnerIcon(const MapObject& object, int32_t x, int32_t y, uint32_t key) {
    if (!ObjectDrawSwitchesOf().playerIcons)
        return 0;
    const Player* player = GetPlayer(object.GetWorld(), uint32_t(object.GetOwner()));
    if (!player)
        return 0;
    return QueueAt(SpriteFetch(kIconKind, player->GetGraphicNumber(), 0), x, y, 0, 0xFFFFFFFFu, kBlendPlain,
                   key, 2)
               ? 1
               : 0;
}

namespace {

// The smoke entries of a key over a drawn picture: each at its frame, its
// picture's corner moved from the drawn picture's by the row's offsets at
// the current zoom.
int32_t DrawSmoke(const Factory& f, int32_t key, const TiledImage* drawn, int32_t x, int32_t y) {
    const auto entries = f.GetSmoke().find(key);
    const FactoryRow* row = FactoryTable::Find(f.GetTypeIndex());
    if (entries == f.GetSmoke().end() || !row || !drawn)
        return 0;
    EngineRect at, footprint;
    drawn->PlaceOnMap(x, y, at, footprint, 0);
    const float zoom = Viewport::GetZoomScale();
    int32_t n = 0;
    for (const SmokeEntry& entry : entries->second) {
        const ValueTable& smoke = row->SmokePosition;
        const auto cell = [&](uint32_t column) {
            return entry.row < smoke.RowCount() && column < smoke.ColumnCount()
                       ? smoke.CellOr(column, entry.row, -1.0f)
                       : -1.0f;
        };
        GraphicSets::SetFieldB(uint8_t(entry.frame));
        const TiledImage* image = SpriteFetch(kFenceKind, kSmokeNumber, int32_t(cell(1)));
        if (!image || image->textures.empty())
            continue;
        const int32_t left = at.left + int32_t(cell(2) * zoom), top = at.top + int32_t(cell(3) * zoom);
        const EngineRect screen{left, top, left + image->zoomedWidth, top + image->zoomedHeight};
        n += SubmitImage(image, screen, footprint, kQueuePlain, 0xFFFFFFFFu, 0, kSmokeLayer);
    }
    return n;
}

// The module picture to draw: its still picture, or the frame the module
// shows when the picture has frames (field B 1, 2, ... beside the still
// one) and the buildings animate. The frames are counted once per picture
// and kept with the building animations.
const TiledImage* ModuleFrameImage(const Factory& f, uint32_t k, const TiledImage* still, int32_t frame,
                                   int32_t fieldA) {
    if (!still)
        return nullptr;
    auto& animations = GetFactoryLookupMap();
    auto entry = animations.find(still);
    if (entry == animations.end()) {
        int32_t frames = 1;
        for (; frames < kMaxModuleFrames; ++frames) {
            GraphicSets::SetFieldA(uint8_t(fieldA));
            GraphicSets::SetFieldB(uint8_t(frames));
            // A frame without its own file comes back as the still picture.
            const TiledImage* next = SpriteFetch(kFactoryKind, f.GetTypeIndex(), frame);
            if (!next || next == still)
                break;
        }
        entry = animations.emplace(still, BuildingAnimation{frames, kBuildingFrameMs, 0}).first;
    }
    const int32_t shown = ShownModuleFrame(MapViewFrameOf(f.GetWorld()), f.GetId(), k, entry->second);
    if (shown <= 0)
        return still;
    GraphicSets::SetFieldA(uint8_t(fieldA));
    GraphicSets::SetFieldB(uint8_t(shown));
    const TiledImage* image = SpriteFetch(kFactoryKind, f.GetTypeIndex(), frame);
    return image ? image : still;
}

// Frame n of a one-texture picture of stacked frames, placed as QueueAt
// places the picture.
bool QueueFrameAt(const TiledImage* image, int32_t x, int32_t y, int32_t n, uint32_t colour, uint32_t key) {
    EngineRect screen, footprint;
    image->PlaceOnMap(x, y, screen, footprint, 0);
    const int32_t w = image->imageWidth << image->shift, h = image->imageHeight << image->shift;
    const EngineRect source{0, n * h, w, (n + 1) * h};
    return Engine::QueueSpriteUV(1, TextureHandle(image->textures[0]), colour, screen, footprint, 0, source,
                                 kBlendPlain, 1, key, 0);
}

int32_t DrawFactory(const Factory& f) {
    const int32_t x = f.GetX(), y = f.GetY();
    const int32_t kind = f.GetFactoryTyp();
    const uint32_t key = DepthKey(f.GetId(), 1);
    const uint32_t colour = OwnerColour(f);
    const int32_t filter = Viewport::GetZoomScaledFlag();
    const TiledImage* main = FetchSpriteRef(f.GetGraphic());
    const int32_t iw = main ? main->footprintX : 1, ih = main ? main->footprintY : 1;
    if (kind == kAttraction) {
        if (f.GetLinkValue() <= 0)
            return 0; // open: drawn as its town's special building
        // A site shows its hoarding only.
        return DrawFences(AttractionFence(x, y, iw, ih), kAttractionFence, 0xFFFFFFFFu, kQueuePlain, key);
    }
    const FactoryLayoutRow* layout = FactoryLayoutTable::Find(f.GetLayoutRow());
    const int32_t side = std::clamp(f.GetLinkValue(), 0, 1);
    const int32_t w = layout ? layout->MapSize.IntCell(0, uint32_t(side)) : f.GetWidth();
    const int32_t h = layout ? layout->MapSize.IntCell(1, uint32_t(side)) : f.GetHeight();
    if (kind == kAnimalFarm)
        return DrawFences(AnimalFarmFence(x, y, w, h), kAnimalFarmFence, colour, kQueueTinted, key);

    int32_t n = 0;
    if (layout) {
        const ValueTable& list = side == 0 ? layout->LayoutLeft : layout->LayoutRight;
        const uint32_t row = f.GetLayoutVariant();
        const int32_t mw = std::max(layout->ModulSize.IntCell(0, 0), 1);
        const int32_t mh = std::max(layout->ModulSize.IntCell(1, 0), 1);
        int32_t cx = x, cy = y;
        for (uint32_t k = 0; row < list.RowCount() && k < list.ColumnCount(); ++k) {
            const int32_t v = list.IntCell(k, row);
            if (v == -1)
                break;
            // Each field shows its own growth stage.
            int32_t fieldA = 0;
            if (kind == kCropFarm) {
                const std::vector<uint32_t>& stages = f.GetFieldStages();
                fieldA = int32_t(k < stages.size() ? std::min(stages[k], 255u) : 0u);
            }
            const int32_t frame = kind == kCropFarm ? kCropFieldFrame : v;
            GraphicSets::SetFieldA(uint8_t(fieldA));
            const TiledImage* module =
                ModuleFrameImage(f, k, SpriteFetch(kFactoryKind, f.GetTypeIndex(), frame), frame, fieldA);
            n += SubmitAt(module, cx, cy, kQueueTinted, colour, key, filter);
            n += DrawSmoke(f, v, module, cx, cy);
            cx += mw;
            // A new row at the right edge, or where the main building's
            // corner begins on the last rows.
            if (uint32_t(cx) >= uint32_t(x + w) ||
                (uint32_t(cx) >= uint32_t(x + w - iw) && uint32_t(cy) >= uint32_t(y + h - ih))) {
                cx = x;
                cy += mh;
            }
        }
    }
    const int32_t mx = layout ? x + std::max(w - iw, 0) : x, my = layout ? y + std::max(h - ih, 0) : y;
    // A main building whose picture holds frames shows the frame the map
    // view's animation has reached.
    int32_t frame = 0;
    if (main && main->frameCount > 1 && main->textures.size() == 1 && f.GetAnimFrame() >= 0) {
        GetFactoryLookupMap().try_emplace(main, BuildingAnimation{main->frameCount, kBuildingFrameMs, 0});
        frame =
            ShownBuildingFrame(MapViewFrameOf(f.GetWorld()), f.GetId(), f.GetAnimFrame(), main->frameCount);
    }
    n += frame > 0 ? (QueueFrameAt(main, mx, my, frame, colour, key) ? 1 : 0)
                   : SubmitAt(main, mx, my, kQueueTinted, colour, key, filter);
    n += DrawSmoke(f, 0, main, mx, my);
    return n;
}

} // namespace

std::vector<FenceTile> AnimalFarmFence(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<FenceTile> out;
    for (int32_t i = 0; i < w; ++i)
        out.push_back({x + i, y, 0, 0});
    // The gate leaves the last four tiles of the bottom and right edges
    // open; a signed bound so that a short edge has none rather than a
    // count that wraps.
    for (int32_t i = 0; i <= w - 5; ++i)
        out.push_back({x + i, y + h - 1, 2, 0});
    for (int32_t i = 0; i < h; ++i)
        out.push_back({x, y + i, 3, 1});
    for (int32_t i = 0; i <= h - 5; ++i)
        out.push_back({x + w - 1, y + i, 1, 1});
    return out;
}

std::vector<FenceTile> AttractionFence(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<FenceTile> out;
    for (int32_t i = 0; i < w; ++i) {
        out.push_back({x + i, y, 0, 0});
        out.push_back({x + i, y + h - 1, 2, 2});
    }
    for (int32_t i = 0; i < h; ++i) {
        out.push_back({x + w - 1, y + i, 1, 1});
        out.push_back({x, y + i, 3, 3});
    }
    return out;
}

ObjectDrawSwitches& ObjectDrawSwitchesOf() {
    static ObjectDrawSwitches switches;
    return switches;
}

const TiledImage* FetchSpriteRef(const SpriteRef& sprite) {
    if (sprite.set < 0)
        return nullptr;
    if (sprite.colourFolder >= 0)
        GraphicSets::SelectColour(uint8_t(sprite.colourFolder));
    if (sprite.nameFieldA >= 0)
        GraphicSets::SetFieldA(uint8_t(sprite.nameFieldA));
    if (sprite.nameFieldB >= 0)
        GraphicSets::SetFieldB(uint8_t(sprite.nameFieldB));
    return SpriteFetch(sprite.set, sprite.number, sprite.frame);
}

int32_t DrawMapBuilding(const Building& building) {
    // Every frame draws every listed building: the kind is told by the
    // subtype first, so that a town's houses cost no failed casts.
    const int32_t subtype = building.GetSubtype();
    if (subtype == kFactorySubtype)
        if (const auto* factory = dynamic_cast<const Factory*>(&building))
            return DrawFactory(*factory);
    if (building.GetSubtype() == kStationSubtype) {
        const int32_t n = DrawStationParts(building, OwnerColour(building),
                                           MapViewOf(building.GetWorld()).showBuildings != 0);
        if (n >= 0)
            return n;
    }
    const int32_t x = building.GetX(), y = building.GetY();
    const uint32_t key = DepthKey(building.GetId(), 1);
    int32_t n = 0;
    if (MapViewOf(building.GetWorld()).showBuildings)
        n += QueueAt(FetchSpriteRef(building.GetGraphic()), x, y, 0, OwnerColour(building), kBlendPlain, key,
                     1, key)
                 ? 1
                 : 0;
    if (subtype == kStorageHallSubtype && dynamic_cast<const StorageHall*>(&building)) {
        n += DrawOwnerIcon(building, x, y, key);
        if (ObjectDrawSwitchesOf().signs) {
            std::string name;
            GetStoragePlaceName(name, 0);
            n += DrawSign(building.GetWorld(), x, y, name, key);
        }
    } else if (subtype == Headquarter::kSubtype && dynamic_cast<const Headquarter*>(&building)) {
        n += DrawSign(building.GetWorld(), x, y, GetHeadquarterToolTip(0), key);
    }
    return n;
}

MapPlacement CurrentMapPlacement() {
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const ScreenPoint origin = Viewport::GetOrigin();
    return {Viewport::GetCurrent(), origin.x, origin.y, th, Viewport::GetZoomScale()};
}

int32_t DrawMapBuildingKept(const Building& building, KeptBuildingLook& kept, bool buildingsShown,
                            int32_t variant, const MapPlacement& placement) {
    const int32_t subtype = building.GetSubtype();
    if (subtype == kFactorySubtype || subtype == kStationSubtype || subtype == kStorageHallSubtype ||
        subtype == Headquarter::kSubtype || subtype == SpecialBuilding::kSubtype || !buildingsShown)
        return DrawMapBuilding(building);
    // The same steps as DrawMapBuilding's plain path, fetching only for a
    // look not kept.
    const SpriteRef graphic = building.GetGraphic();
    const int32_t x = building.GetX(), y = building.GetY();
    const uint32_t colour = OwnerColour(building);
    const ObjectHandle id = building.GetId();
    if (kept.variant != variant || kept.id != id || kept.x != x || kept.y != y || kept.colour != colour ||
        !(kept.graphic == graphic)) {
        kept.graphic = graphic;
        kept.x = x, kept.y = y;
        kept.colour = colour;
        kept.variant = variant;
        kept.id = id;
        kept.image = FetchSpriteRef(graphic);
        kept.placedFor = {};
        DrawLayer* layer = Engine::Layer(1);
        const size_t before = layer->items.size();
        kept.queued =
            QueueAt(kept.image, x, y, 0, colour, kBlendPlain, DepthKey(id, 1), 1, DepthKey(id, 1)) &&
            layer->items.size() == before + 1;
        if (kept.queued)
            kept.item = layer->items.back();
        return kept.queued ? 1 : 0;
    }
    if (!kept.queued)
        return 0;
    if (!(kept.placedFor == placement) || placement.viewport < 0) {
        EngineRect footprint;
        kept.image->PlaceOnMap(x, y, kept.screen, footprint, 0);
        kept.placedFor = placement;
    }
    DrawItem& item = Engine::Layer(1)->items.emplace_back(kept.item);
    item.dest = kept.screen;
    return 1;
}

int32_t DrawBridgeSpan(const BridgeSpan& span) {
    const std::vector<SpriteRef> images = span.GetDrawImages();
    if (images.empty())
        return 0;
    const bool alongX = span.GetOrientation() == BridgeSpan::kOrientationAlongX;
    const uint32_t colour =
        (span.GetFlags() & (BridgeSpan::kFlagUnderConstruction | BridgeSpan::kFlagTentative)) != 0
            ? GetRouteUnderConstructionColor()
            : OwnerColour(span);
    // A piece of two pictures: the first is the near side (railing or
    // truss), standing on the footprint's near edge, the second the deck
    // and far side on its far edge; the map's larger x and y lie nearer.
    // The near picture's order key is one less, so that the layer's sort
    // draws it after its own deck whichever way the piece runs (the edges
    // alone order them only along x). A lone picture shows both sides and
    // stands on the far edge.
    const uint32_t key = span.GetId() * 16 + 2;
    const int32_t nearPart = alongX ? 4 : 2, farPart = alongX ? 3 : 1;
    const RouteBuilderRow* own = RouteBuilderTable::Find(span.GetPieceRow());
    const bool deck = images.size() == 2 && own && own->IsBridge != 0;
    const uint32_t param = deck ? (alongX ? 320u : 192u) : 0u;
    int32_t n = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const bool nearSide = i == 0 && images.size() == 2;
        const TiledImage* image = FetchSpriteRef(images[i]);
        n += QueueAt(image, span.X0(), span.Y0(), nearSide ? nearPart : farPart, colour, kBlendPlain,
                     nearSide ? key - 1 : key, 1, param)
                 ? 1
                 : 0;
    }
    return n;
}

int32_t DrawMapObject(const MapObject& object) {
    if (const Building* building = object.AsBuilding())
        return DrawMapBuilding(*building);
    if (const auto* span = dynamic_cast<const BridgeSpan*>(&object))
        return DrawBridgeSpan(*span);
    return 0;
}

void InstallObjectSoundHandOver(World& world) {
    world.staticServices.offerSoundSource = [](MapSoundSource& source, int32_t& soundValue) {
        if (!IsSoundEnabled())
            return;
        const int32_t row = source.GetSoundIndex();
        if (row <= 0)
            return;
        const SoundRect r = source.GetRect();
        const EngineRect area{r.left, r.top, r.right, r.bottom};
        soundValue = PlaySoundEvent(uint32_t(row), &area, 1);
    };
}

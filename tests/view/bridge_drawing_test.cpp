// A built bridge as the map view's layer draws it: each piece's near
// railing or truss shows over the piece's own deck, along either axis, for
// track and road, the long deck modules among the pieces.
#include "engine/draw_layers.h"
#include "engine/surfaces.h"
#include "tests/view/shipped_view_fixture.h"
#include "view/installed_pictures.h"
#include "view/object_drawing.h"
#include "world/bridge_span.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BridgeDrawingTest = ShippedPicturesTest;

TEST_F(BridgeDrawingTest, NearSideShowsOverTheDeck) {
    // Rows 9 and 11 of the shipped data: the track and the road bridge.
    const struct {
        const char* what;
        int32_t row;
        bool alongX;
    } cases[] = {
        {"track bridge along x", 9, true},
        {"track bridge along y", 9, false},
        {"road bridge along x", 11, true},
        {"road bridge along y", 11, false},
    };
    for (const auto& c : cases) {
        DeleteAllMapObjects();
        ClearLayers();
        // Twelve tiles: ramps, one-tile decks and long modules.
        const int32_t xb = c.alongX ? 15 : 10, yb = c.alongX ? 10 : 15;
        ASSERT_GT(BuildBridge(c.alongX ? 4 : 10, c.alongX ? 10 : 4, xb, yb, c.row, 0), 0) << c.what;
        std::vector<MapObject*> pieces;
        GetMapObjects(pieces, kSelectCategory, kCategorySpan, 0, 0);
        ASSERT_GE(pieces.size(), 3u) << c.what;
        // Each piece queues its near picture, then its deck.
        std::vector<size_t> nearSides;
        for (MapObject* piece : pieces) {
            nearSides.push_back(Items(1).size());
            ASSERT_EQ(DrawMapObject(*piece), 2) << c.what;
        }
        // Every picture tagged by its place in the queue, as the layer's
        // pick reads it back.
        std::vector<DrawItem>& items = Engine::Layer(1)->items;
        for (size_t i = 0; i < items.size(); ++i)
            items[i].param1 = uint32_t(i + 1);
        ASSERT_TRUE(Engine::SortLayer(1));
        for (size_t k = 0; k < nearSides.size(); ++k) {
            const DrawItem& nearSide = items[nearSides[k]];
            const uint32_t nearTag = uint32_t(nearSides[k] + 1), deckTag = nearTag + 1;
            int32_t shown = 0, underDeck = 0;
            for (int32_t y = nearSide.dest.top; y < nearSide.dest.bottom; ++y)
                for (int32_t x = nearSide.dest.left; x < nearSide.dest.right; ++x) {
                    if (!OpaqueAt(nearSide, x, y))
                        continue;
                    const uint32_t top = Engine::PickItemAt(1, {x, y});
                    shown += top == nearTag ? 1 : 0;
                    underDeck += top == deckTag ? 1 : 0;
                }
            EXPECT_GT(shown, 0) << c.what << ", piece " << k;
            EXPECT_EQ(underDeck, 0) << c.what << ", piece " << k << ": near side pixels under its own deck";
        }
    }
}

} // namespace

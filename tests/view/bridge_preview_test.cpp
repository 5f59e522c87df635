// A planned bridge's pieces shown over the map of a shown game: each
// picture waits in the frame's overlay queue, standing where the built
// piece's picture stands, in the preview's tint.
#include "engine/tiled_image.h"
#include "tests/view/shipped_view_fixture.h"
#include "view/object_drawing.h"
#include "view/text_queue.h"
#include "view/view_world_hooks.h"
#include "world/bridge_span.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

namespace {

// Row 9 of the shipped data is the track bridge.
constexpr int32_t kTrackBridge = 9;

using BridgePreviewTest = ShippedViewTest;

TEST_F(BridgePreviewTest, PiecesWaitInTheOverlayQueueAtTheirTiles) {
    ResetPresentation();
    ClearTextQueue(CurrentWorld());
    constexpr uint32_t kTint = 0xFF00FFFFu;
    const std::vector<BridgePiece> pieces = PlanBridgePieces(4, 12, 16, 12, kTrackBridge);
    ASSERT_GE(pieces.size(), 3u);
    PreviewBridge(4, 12, 16, 12, kTrackBridge, kTint, 0);
    const std::vector<TextQueueItem>& items = TextQueueOf().items;
    ASSERT_EQ(items.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        SpriteRef sprite{8, pieces[i].pieceRow, pieces[i].frame};
        sprite.nameFieldA = pieces[i].direction;
        const TiledImage* image = FetchSpriteRef(sprite);
        ASSERT_NE(image, nullptr) << i;
        EXPECT_EQ(items[i].image, image) << i;
        // Where the built piece's picture would stand.
        EngineRect at, footprint;
        image->PlaceOnMap(pieces[i].x0, pieces[i].y0, at, footprint, 0);
        EXPECT_EQ(items[i].rect.left, at.left) << i;
        EXPECT_EQ(items[i].rect.bottom, at.bottom) << i;
        EXPECT_EQ(items[i].alpha | items[i].colour, kTint) << i;
    }
    ClearTextQueue(CurrentWorld());
}

} // namespace

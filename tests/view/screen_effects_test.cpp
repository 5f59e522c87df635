#include "data/generated/terrain_tables.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/tiled_image.h"
#include "tests/view/null_engine_world.h"
#include "tests/view/shipped_view_fixture.h"
#include "tests/world/world_fixture.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/screen_effects.h"
#include "view/text_queue.h"
#include "view/view_world_hooks.h"
#include "world/static_object_services.h"

#include <climits>

namespace {

TEST(AmountTextTest, LookOverItsLife) {
    struct Case {
        int32_t amount;
        uint32_t elapsed;
        uint32_t alpha;
        int32_t rise;
        const char* text;
        uint32_t rgb;
    };
    const Case cases[] = {
        {-1500, 0, 255, 0, "-1500", 0xFF0000}, {0, 2500, 255, -37, "0", 0x00FF00},
        {42, 4000, 255, -60, "42", 0x00FF00},  {42, 4500, 128, -67, "42", 0x00FF00},
        {42, 5000, 0, -75, "42", 0x00FF00},    {-2147483647 - 1, 4999, 1, -74, "-2147483648", 0xFF0000},
    };
    for (const Case& c : cases) {
        const AmountLook look = LookOfAmount(c.amount, c.elapsed, 0);
        EXPECT_EQ(look.colour >> 24, c.alpha) << c.elapsed;
        EXPECT_EQ(look.colour & 0xFFFFFF, c.rgb) << c.amount;
        EXPECT_EQ(look.rise, c.rise) << c.elapsed;
        EXPECT_EQ(look.text, c.text);
    }
    EXPECT_EQ(LookOfAmount(1, 0, -10).rise, -10);
}

class ScreenEffectsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ExplosionTable::Clear();
        *ExplosionTable::GetOrCreateRow(1) = {100, 5, 0};
        *ExplosionTable::GetOrCreateRow(2) = {0, 5, 0};
    }
    void TearDown() override {
        ExplosionTable::Clear();
        WorldTest::TearDown();
    }
};

TEST_F(ScreenEffectsTest, AmountTextsLastFiveSeconds) {
    ShowAmountAtTile(3, 4, -50, 0, 0, 1000);
    UpdateScreenEffects(6000);
    EXPECT_EQ(ScreenEffectsOf().effects.size(), 1u);
    UpdateScreenEffects(6001);
    EXPECT_TRUE(ScreenEffectsOf().effects.empty());
}

TEST_F(ScreenEffectsTest, AnimationsWaitForTheirStartAndEnd) {
    auto& a = static_cast<AnimationEffect&>(
        AddScreenEffect(std::make_unique<AnimationEffect>(2, 2, 1, 1, 1, 2000, 1000)));
    EXPECT_EQ(a.FrameAt(2999), -1);
    UpdateScreenEffects(2999);
    EXPECT_FALSE(a.SoundTried());
    EXPECT_EQ(a.FrameAt(3000), 0);
    EXPECT_EQ(a.FrameAt(3250), 2);
    EXPECT_EQ(a.FrameAt(3500), -1);
    // With the ambient switch off the sound is not tried again later.
    InterfaceStateOf().SetSoundSwitches(1, 0, 1);
    UpdateScreenEffects(3000);
    EXPECT_TRUE(a.SoundTried());
    UpdateScreenEffects(3500);
    EXPECT_EQ(ScreenEffectsOf().effects.size(), 1u);
    UpdateScreenEffects(3501);
    EXPECT_TRUE(ScreenEffectsOf().effects.empty());

    // A type without time or without a row is done once started and never draws.
    for (int32_t type : {2, 9}) {
        AnimationEffect none(0, 0, 1, 1, type, 0, 100);
        EXPECT_EQ(none.FrameAt(100), -1);
        EXPECT_FALSE(none.IsDone(CurrentWorld(), 99));
        EXPECT_TRUE(none.IsDone(CurrentWorld(), 101));
    }
    AddScreenEffect(std::make_unique<AnimationEffect>(0, 0, 1, 1, 1, 0, 0));
    DeleteAllScreenEffects();
    EXPECT_TRUE(ScreenEffectsOf().effects.empty());
}

// A shown game's buildings reach the effects: a purchase rises as an
// amount over its tile, a demolished bridge piece plays the demolition
// animation, and a changed building has the map view rebuild its objects.
TEST_F(ScreenEffectsTest, TheWorldsBuildingsReachTheEffectsOfAShownGame) {
    StartPresentation();
    StaticObjectServices& statics = StaticServices();
    ASSERT_TRUE(statics.showAmountAtTile && statics.demolitionEffect && statics.requestObjectRedraw);
    statics.showAmountAtTile(5, 6, -int64_t(1) << 40);
    ASSERT_EQ(ScreenEffectsOf().effects.size(), 1u);
    const auto* amount = dynamic_cast<const AmountText*>(ScreenEffectsOf().effects[0].get());
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->Amount(), INT32_MIN) << "a sum beyond the text's range shows its end";
    statics.demolitionEffect(7, 8, 0);
    ASSERT_EQ(ScreenEffectsOf().effects.size(), 2u);
    EXPECT_NE(dynamic_cast<const AnimationEffect*>(ScreenEffectsOf().effects[1].get()), nullptr);
    MapViewOf().objectRedraw = 0;
    statics.requestObjectRedraw();
    EXPECT_EQ(MapViewOf().objectRedraw, 1);
    DeleteAllScreenEffects();
    statics.showAmountAtTile = nullptr;
    statics.demolitionEffect = nullptr;
    statics.requestObjectRedraw = nullptr;
}

class TextQueueTest : public NullEngineWorldTest {
protected:
    void SetUp() override { NullEngineWorldTest::SetUp(); }
    void TearDown() override { NullEngineWorldTest::TearDown(); }
};

TEST_F(TextQueueTest, PulseRunsUpAndDown) {
    std::vector<uint32_t> seen;
    for (int i = 0; i < 130; ++i) {
        seen.push_back(GetTextAlpha(CurrentWorld()) >> 24);
        DrawTextQueue(CurrentWorld());
    }
    EXPECT_EQ(seen[0], 64u);
    EXPECT_EQ(seen[1], 66u);
    EXPECT_EQ(seen[64], 192u);
    EXPECT_EQ(seen[65], 190u);
    EXPECT_EQ(seen[128], 64u);
    EXPECT_EQ(seen[129], 66u);
}

TEST_F(TextQueueTest, ItemsLastOneDrawingAndModesChooseTheLook) {
    const TextureHandle texture = MakeTexture(8, 8);
    TiledImage image;
    image.textures.push_back(texture);
    image.imageWidth = image.imageHeight = 8;
    const EngineRect r{10, 10, 50, 30};
    Engine::ResetFrameLists();
    QueueScreenText(CurrentWorld(), r, &image, 0, 2, 0x123456, 0x40000000);  // half-transparent white
    QueueScreenQuad(CurrentWorld(), r, {0, 0, 8, 8}, &image, 1, 0, 2, 0, 0); // a quad in mode 2 draws nothing
    QueueScreenQuad(CurrentWorld(), r, {0, 0, 8, 8}, &image, 1, 0, 1, 0x00FF00, 0x80000000);
    QueueScreenString(CurrentWorld(), 0, 0, "", 0, 0); // empty text: nothing
    DrawTextQueue(CurrentWorld());
    EXPECT_EQ(TextQueueOf().drawn, 2u);
    EXPECT_TRUE(TextQueueOf().items.empty());
    const DrawLayer* layer = Engine::Layer(kTextQueueLayer);
    ASSERT_EQ(layer->rects.size(), 1u);
    EXPECT_EQ(layer->rects[0].colour, 0x80FFFFFFu);
    ASSERT_EQ(layer->quads.size(), 1u);
    EXPECT_EQ(layer->quads[0].colour, 0x8000FF00u);
    DrawTextQueue(CurrentWorld());
    EXPECT_EQ(TextQueueOf().drawn, 0u);

    QueueScreenText(CurrentWorld(), r, &image, 0, 0, 0, 0);
    ClearTextQueue(CurrentWorld());
    DrawTextQueue(CurrentWorld());
    EXPECT_EQ(TextQueueOf().drawn, 0u);
}

// A text of the queue (a town's or a station's name on its sign) is drawn
// in the frame it was queued for, over the map: into the layer's own
// lists, which the frame draws and empties, not as a sprite of a layer
// the map never draws, where it stayed unseen and piled up frame by frame.
class ShippedTextQueueTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        FontManager::SetDefinitionFile("gamedata/config/fonts.xml");
    }
    void TearDown() override {
        FontManager::Reset();
        ShippedViewTest::TearDown();
    }
};

TEST_F(ShippedTextQueueTest, TextsAreDrawnEachFrameAndNothingPilesUp) {
    for (int frame = 0; frame < 3; ++frame) {
        Engine::ResetFrameLists();
        QueueScreenString(CurrentWorld(), 100, 40, "Fenaenach", 1, 0xFFFFFFFFu);
        DrawTextQueue(CurrentWorld());
        EXPECT_EQ(TextQueueOf().drawn, 1u) << frame;
        const DrawLayer& layer = *Engine::Layer(kTextQueueLayer);
        ASSERT_EQ(layer.texts.size() + layer.blitTexts.size(), 1u) << frame;
        if (!layer.texts.empty()) {
            EXPECT_EQ(std::string_view(layer.texts[0].chars, size_t(layer.texts[0].count)), "Fenaenach");
        }
        EXPECT_TRUE(layer.items.empty()) << "sprites on the queue's layer in frame " << frame;
    }
}

// What lies over the map lies under every window: the map frame queues its
// names before the windows draw, into the first layer, where a window's
// caption drawn afterwards comes later (the windows draw from the first
// layer up, one layer each). A name once came out over the balance sheet.
TEST_F(ShippedTextQueueTest, NamesOverTheMapLieUnderEveryWindow) {
    Engine::ResetFrameLists();
    QueueScreenString(CurrentWorld(), 100, 40, "Fenaenach", 1, 0xFFFFFFFFu);
    DrawTextQueue(CurrentWorld());
    // The first window's caption, as the interface's painter draws it.
    ASSERT_TRUE(FontManager::DrawTextOver(0, 1, {100, 40}, 0xFFFFFFFFu, "Balance"));
    const DrawLayer& first = *Engine::Layer(0);
    const auto text = [](const auto& t) { return std::string_view(t.chars, size_t(t.count)); };
    if (!first.texts.empty()) {
        ASSERT_EQ(first.texts.size(), 2u);
        EXPECT_EQ(text(first.texts[0]), "Fenaenach");
        EXPECT_EQ(text(first.texts[1]), "Balance");
    } else {
        // System fonts: the name is blitted before the first layer's
        // pictures, the caption over them.
        ASSERT_EQ(first.blitTexts.size(), 1u);
        ASSERT_EQ(Engine::Layer(1)->blitTexts.size(), 1u);
    }
}

} // namespace

// The control bar and the panel drawn by the engine on the GL device,
// off-screen, over the game's data read as the game reads it, and checked by
// their pixels: the bars' images and the buttons' captions show.
#include "app/in_game_hooks.h"
#include "engine/demo_scene.h"
#include "engine/display_mode.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/frame.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/balance_sheet_window.h"
#include "ingame/building_list_window.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "platform/clock.h"
#include "platform/video/gl_render_device.h"
#include "platform/video/window.h"
#include "tests/shipped_data.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/button.h"
#include "ui/widgets/tree_list_box.h"
#include "view/gimmicks.h"
#include "world/game_clock.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int32_t kShotWidth = 1024, kShotHeight = 768;
// The skin's face of a button and its panel.
constexpr uint32_t kFaceColour = 0x506A86, kPanelColour = 0x2E3A48;

class InGameShot : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Engine::DemoScene::MountInstallation("gamedata", error)) << error;
        ASSERT_TRUE(VfsAddVirtualDir("uif", "uif"));
        // The interface's images are found through the database's folders.
        ASSERT_TRUE(LoadGameTexts("gamedata", true));
        FontManager::SetDefinitionFile("gamedata/config/fonts.xml");
        plat::PreferOffscreenVideo();
        ASSERT_TRUE(window_.Open("in-game test", kShotWidth, kShotHeight, false, true)) << window_.Error();
        device_ = plat::MakeGlRenderDevice(window_, &error);
        ASSERT_TRUE(device_) << error;
        ASSERT_TRUE(Engine::EngineInit(device_.get(), {}, DisplayMode{kShotWidth, kShotHeight, 16, 60, 0}));
        started_ = true;
        Viewport::SetMainRect({0, 0, kShotWidth, kShotHeight});
        *Engine::StatsOverlayFlag() = 0;
        FontManager::Init(true);
        plat::Clock::UseFake(1000);
        DialogManager& manager = DialogManager::Program();
        manager.SetMouse(&mouse_);
        manager.SetScreenSize(kShotWidth, kShotHeight);
        StartGame(game_, 1);
        CreateGameClock(0);
        InstallInGameScreens();
        ProgramInGameHooks().enter(game_);
        entered_ = true;
    }
    void TearDown() override {
        DialogManager& manager = DialogManager::Program();
        if (entered_)
            ProgramInGameHooks().leave(game_);
        manager.DestroyAllDialogs();
        if (started_)
            Engine::ReleaseEngine();
        FontManager::Reset();
        device_.reset();
        window_.Close();
        VfsShutdown();
        plat::Clock::UseReal();
    }
    void Shot() {
        plat::Clock::Advance(16);
        ASSERT_TRUE(Engine::BeginFrame());
        DialogManager& manager = DialogManager::Program();
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        ProgramInGameHooks().step(game_);
        manager.DrawDialogs();
        ASSERT_TRUE(Engine::PresentFrame());
        mouse_.ConsumeMouseEvents();
        ASSERT_TRUE(
            device_->ReadPixels(plat::RenderTarget::BackBuffer, {0, 0, kShotWidth, kShotHeight}, pixels_));
    }
    uint32_t Pixel(int32_t x, int32_t y) const {
        return pixels_[size_t(y) * kShotWidth + size_t(x)] & 0xFFFFFF;
    }
    static bool Close(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
                return false;
        }
        return true;
    }
    int32_t Near(const UiRect& r, uint32_t colour) const {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                n += Close(Pixel(x, y), colour);
        return n;
    }
    int32_t Lit(const UiRect& r) const {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t c = Pixel(x, y);
                n += ((c >> 16) & 0xFF) >= 0xA0 && ((c >> 8) & 0xFF) >= 0xA0 && (c & 0xFF) >= 0xA0;
            }
        return n;
    }
    int32_t Black(const UiRect& r) const { return Near(r, 0); }

    plat::Window window_;
    std::unique_ptr<plat::RenderDevice> device_;
    bool started_ = false, entered_ = false;
    MouseInput mouse_;
    Game game_;
    std::vector<uint32_t> pixels_;
};

TEST_F(InGameShot, BarsShowTheirImagesAndCaptions) {
    Shot();
    Shot();
    DialogManager& manager = DialogManager::Program();
    Dialog* bar = manager.FindDialog("ControlBar.uif");
    Dialog* panel = manager.FindDialog("UIF_Panel.uif");
    ASSERT_TRUE(bar && panel);
    const UiRect barRect = bar->GetRect(), panelRect = panel->GetRect();
    EXPECT_EQ(barRect.bottom, kShotHeight);
    // The bars' own images cover them: hardly a black pixel.
    EXPECT_LT(Black(barRect), barRect.Width() * barRect.Height() / 50);
    EXPECT_LT(Black(panelRect), panelRect.Width() * panelRect.Height() / 50);
    EXPECT_GT(Near(barRect, kPanelColour), barRect.Width() * barRect.Height() / 4);
    // Every panel button shows its face and, over it, the picture that
    // stands for its caption.
    for (int32_t n = 1; n <= 11; ++n) {
        auto* button = panel->GetControlAs<Button>(n);
        ASSERT_TRUE(button);
        ASSERT_FALSE(button->GetCaption().empty()) << "panel button " << n;
        ASSERT_FALSE(button->GetIconImage().empty()) << "panel button " << n;
        const UiRect face = button->GetLayoutRecord().Rect;
        const int32_t area = face.Width() * face.Height();
        EXPECT_GT(Near(face, kFaceColour), area / 4) << "panel button " << n;
        EXPECT_LT(Near(face, kFaceColour), area * 9 / 10) << "picture of panel button " << n;
    }
    // The speed buttons' marks and the date.
    for (int32_t n = kBarPause; n <= kBarSpeed8; ++n)
        EXPECT_GT(Lit(bar->GetControl(n)->GetLayoutRecord().Rect), 5) << "speed button " << n;
    EXPECT_GT(Lit(bar->GetControl(kBarDate)->GetLayoutRecord().Rect), 10) << "the date";
}

// The balance sheet and the building list stand at their place above the
// control bar on their own frames, with their titles and, for the sheet,
// the labels and amounts of its lines.
TEST_F(InGameShot, BalanceSheetAndBuildingListShowTheirFramesAndTexts) {
    DialogManager& manager = DialogManager::Program();
    if (!GetCurrentPlayer()) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(0), true));
    }
    GetCurrentPlayer()->GetStatistics()->AddToRow(0, int64_t(7) << 32);
    for (const char* window : {"UIF_Bilanz", "UIF_BuildingList"}) {
        ASSERT_TRUE(std::string_view(window) == "UIF_BuildingList" ? OpenBuildingList({1})
                                                                   : PushInGameWindow(window));
        Shot();
        Shot();
        Dialog* dialog = manager.FindDialog(std::string(window) + ".uif");
        ASSERT_TRUE(dialog) << window;
        const UiRect rect = dialog->GetRect();
        EXPECT_EQ(rect.left, 96) << window;
        EXPECT_EQ(rect.bottom, kShotHeight - 60) << window;
        EXPECT_GT(Near(rect, kPanelColour), rect.Width() * rect.Height() / 3) << window;
        EXPECT_LT(Black(rect), rect.Width() * rect.Height() / 50) << window;
        // The title; beside the window the map's black stays.
        EXPECT_GT(Lit(dialog->GetControl(5)->GetLayoutRecord().Rect), 10) << window;
        const UiRect beside{rect.right + 10, rect.top, rect.right + 100, rect.top + 60};
        EXPECT_GT(Black(beside), beside.Width() * beside.Height() / 2) << window;
        if (dialog->GetName() == "UIF_Bilanz") {
            for (int32_t list : {kBilanzLabels, kBilanzThisYear}) {
                const UiRect first = dialog->GetControl(list)->GetLayoutRecord().Rect;
                const UiRect lines{first.left, first.top, first.right, first.top + 17 * first.Height()};
                EXPECT_GT(Lit(lines), 100) << "column " << list;
            }
        }
        ScreenStack::InGame().CloseTopScreen();
        manager.CloseDialog(std::string(window) + ".uif");
    }
}

// Landscape extras drawn over the map leave it as it was around their
// figures and shadows: the clear parts of their pictures showed as a black
// square wherever an extra went.
TEST_F(InGameShot, LandscapeExtrasShowNoSquareAroundThem) {
    ASSERT_TRUE(LoadShippedDatabase());
    WorldScope scope(game_.GetWorld());
    Viewport::SetZoomLevel(7);
    Viewport::CenterOn(20, 20);
    GimmickState& s = GimmicksOf();
    // The ground alone, then with the extra drawn over it.
    const auto draw = [&](std::vector<uint32_t>& shot) {
        ASSERT_TRUE(Engine::BeginFrame());
        Engine::FillRect(0xFF80C060u, {0, 0, kShotWidth, kShotHeight});
        Engine::ResetLayer(1);
        DrawGimmicks(CurrentWorld(), 0);
        ASSERT_TRUE(Engine::DrawSpriteLayer(1));
        Engine::FlushQuads();
        ASSERT_TRUE(
            device_->ReadPixels(plat::RenderTarget::BackBuffer, {0, 0, kShotWidth, kShotHeight}, shot));
        Engine::EndScene();
    };
    const auto light = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    // A walker on land and a bird crossing the map, each with its shadow.
    for (const int32_t type : {0, 4}) {
        SCOPED_TRACE(type);
        std::vector<uint32_t> ground, shot;
        s.list.clear();
        draw(ground);
        s.list.push_back(std::make_unique<WalkerGimmick>(s, type, 0, 20, 20, 1));
        draw(shot);
        const EngineRect r = s.list[0]->ScreenRect();
        ASSERT_LT(r.left, r.right);
        // The figures have no dark colours and their shadows are light:
        // no pixel of the picture falls below half the light of the ground.
        int32_t dark = 0, drawn = 0;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kShotHeight); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kShotWidth); ++x) {
                const size_t i = size_t(y) * kShotWidth + size_t(x);
                drawn += (shot[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF);
                dark += light(shot[i]) * 2 < light(ground[i]);
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(dark, 0);
    }
    s.list.clear();
}

} // namespace

/*
 * Checks how display modes are sorted, which offered devices and modes reach the engine's list,
 * and what a mode switch does to the engine state and the render device. The list tests call the
 * engine directly, without a device of their own. The switch tests share a fixture that lends a
 * recording Null device to the engine state, then releases the surfaces and compares the video
 * memory counters with those from before the test.
 */
#include "engine/device_setup.h"
#include "engine/display_devices.h"
#include "engine/display_mode.h"
#include "engine/engine_state.h"
#include "engine/surfaces.h"
#include "platform/null_render_device.h"
#include "tests/engine/null_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(DisplayModes, SortByDepthThenSize) {
    std::vector<DisplayMode> modes = {
        {640, 480, 32, 60, 1}, {1024, 768, 16, 75, 1}, {1024, 768, 16, 60, 1},
        {800, 600, 16, 60, 1}, {1024, 600, 16, 60, 1}, {640, 480, 16, 60, 1},
    };
    // Depth outranks size, so 640x480 at 32 bits comes last although it is the smallest. At 1024
    // wide the height decides, 600 before 768, and at equal size the refresh rate, 60 before 75.
    std::sort(modes.begin(), modes.end(), Engine::CompareDisplayModes);
    const std::vector<DisplayMode> want = {
        {640, 480, 16, 60, 1},  {800, 600, 16, 60, 1},  {1024, 600, 16, 60, 1},
        {1024, 768, 16, 60, 1}, {1024, 768, 16, 75, 1}, {640, 480, 32, 60, 1},
    };
    EXPECT_EQ(modes, want);
}

TEST(DisplayModes, DevicesKeepOnlyUsableModes) {
    OfferedDisplayDevice primary;
    primary.description = std::string(100, 'd');
    primary.renders32 = false;
    primary.desktopDepth = 16;
    // Only the last two are kept for a device that can't render 32 bits: the others fail on depth
    // (32, 8) or on size (320x240, 640x400). The kept ones come back sorted and with the last
    // field turned from 0 to 1.
    primary.modes = {{1024, 768, 32, 60, 0}, {640, 480, 8, 60, 0},   {320, 240, 16, 60, 0},
                     {640, 400, 16, 60, 0},  {1024, 768, 16, 60, 0}, {640, 480, 16, 60, 0}};
    OfferedDisplayDevice no3D = primary;
    no3D.has3D = false;
    OfferedDisplayDevice software = primary;
    software.hardwareRasteriser = false;
    OfferedDisplayDevice second = primary;
    // Depth and rendering agree on this device, so its refusal of windows below can't come from
    // the desktop depth.
    second.guid[3] = 7;
    second.renders32 = true;
    second.desktopDepth = 32;

    // The devices without 3D or a hardware rasteriser are dropped, which makes the second device
    // list[1].
    const auto list = Engine::BuildDisplayDevices({primary, no3D, software, second});
    ASSERT_EQ(list.size(), 2u);
    const std::vector<DisplayMode> want16 = {{640, 480, 16, 60, 1}, {1024, 768, 16, 60, 1}};
    EXPECT_EQ(list[0].modes, want16);
    // The description of 100 characters is cut to 79.
    EXPECT_EQ(list[0].description.size(), 79u);
    EXPECT_TRUE(list[0].canRenderWindowed);
    // The same two modes plus 1024x768 at 32 bits, which this device can render.
    EXPECT_EQ(list[1].modes.size(), 3u);
    EXPECT_FALSE(list[1].canRenderWindowed); // only the primary display draws into windows

    // A desktop depth the device cannot render to rules out windows.
    primary.desktopDepth = 32;
    EXPECT_FALSE(Engine::BuildDisplayDevices({primary})[0].canRenderWindowed);
}

TEST(DisplayModes, EnumeratesOnce) {
    const auto& first = Engine::EnumerateDisplayDevices();
    ASSERT_FALSE(first.empty());
    // The address of the mode array is compared as well as the list's, to notice a list that was
    // rebuilt in place.
    const DisplayMode* modes = first[0].modes.data();
    EXPECT_EQ(&Engine::GetDisplayDevices(), &first);
    EXPECT_EQ(Engine::GetDisplayDevices()[0].modes.data(), modes);
    EXPECT_TRUE(std::is_sorted(first[0].modes.begin(), first[0].modes.end(), Engine::CompareDisplayModes));
}

class SetDisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineState& s = Engine::State();
        s.device = &dev;
        // The counters may not be zero when a test starts, so TearDown compares with this copy.
        memoryBefore = s.memory;
        dev.SetRecording(true);
    }
    void TearDown() override {
        EngineState& s = Engine::State();
        // The surfaces and state blocks are released while the device is still set; the counters
        // are compared only after that.
        Engine::ReleaseSurfaceField(&s.cursorSave);
        Engine::ReleaseDisplayTargets();
        Engine::ReleaseStateBlocks();
        s.stageSurface = {};
        s.device = nullptr;
        EXPECT_EQ(s.memory.videoBytes, memoryBefore.videoBytes);
        EXPECT_EQ(s.memory.videoCount, memoryBefore.videoCount);
    }
    plat::NullRenderDevice dev;
    const EngineErrorCapture capture;
    SurfaceMemory memoryBefore;
};

TEST_F(SetDisplayModeTest, SwitchesTheDeviceFormatsAndClip) {
    struct Case {
        DisplayMode mode;
        int32_t displayFormat;
    };
    // The second case changes size, depth and window mode at once; the third goes back to 16 bits,
    // so the formats must follow in both directions.
    const Case cases[] = {
        {{1024, 768, 16, 60, 0}, kFormat565},
        {{800, 600, 32, 60, 1}, kFormatX888},
        {{1024, 768, 16, 60, 1}, kFormat565},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.width);
        ASSERT_TRUE(Engine::SetDisplayMode(c.mode));
        const EngineState& s = Engine::State();
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(dev.Mode().width, c.mode.width);
        EXPECT_EQ(dev.Mode().bitDepth, c.mode.bitsPerPixel);
        EXPECT_EQ(dev.Mode().fullScreen, c.mode.fullScreen != 0);
        EXPECT_EQ(s.displayFormat, c.displayFormat);
        EXPECT_TRUE(s.formats[kFormatDisplayVideo].SameLayout(s.formats[size_t(c.displayFormat)]));
        EXPECT_TRUE(s.formats[kFormat4444].supported);
        EXPECT_EQ(s.clip, (EngineRect{0, 0, c.mode.width, c.mode.height}));
        EXPECT_EQ(s.cachedStateBlock, -1);
        EXPECT_NE(s.cursorSave, nullptr);
        // Two targets and the cursor's save surface, counted once however
        // often the mode changes.
        EXPECT_EQ(s.memory.videoCount, memoryBefore.videoCount + 3);
        // The fallback stays 800x600 at 32 bits and 60 Hz whatever mode is set; only the
        // full-screen field follows the current mode.
        EXPECT_EQ(Engine::FallbackDisplayMode(), (DisplayMode{800, 600, 32, 60, c.mode.fullScreen}));
    }
    EXPECT_TRUE(CapturedErrors().empty());
}

TEST_F(SetDisplayModeTest, RefusesModesTheDeviceDoesNotOffer) {
    ASSERT_TRUE(Engine::SetDisplayMode({1024, 768, 16, 60, 0}));
    // Forgets the calls of the successful switch, so that an empty list below proves the refusals
    // never reached the device.
    dev.ClearCalls();
    // Each differs from an offered mode in its own way: an odd window size, 24 bits, 85 Hz, and a
    // full-screen size that is too small. A refusal keeps the current mode and reports no error,
    // unlike a device failure.
    for (const DisplayMode& m : {DisplayMode{1000, 700, 16, 60, 0}, DisplayMode{1024, 768, 24, 60, 0},
                                 DisplayMode{1024, 768, 16, 85, 1}, DisplayMode{320, 200, 16, 60, 1}}) {
        EXPECT_FALSE(Engine::SetDisplayMode(m));
    }
    EXPECT_TRUE(dev.Calls().empty());
    EXPECT_EQ(Engine::State().mode, (DisplayMode{1024, 768, 16, 60, 0}));
    EXPECT_TRUE(CapturedErrors().empty());
}

TEST_F(SetDisplayModeTest, ADeviceFailureIsReported) {
    // Only the next SetMode call fails, so the same request must succeed the second time: a failed
    // switch leaves the engine able to try again.
    dev.FailNext("SetMode");
    EXPECT_FALSE(Engine::SetDisplayMode({800, 600, 16, 60, 0}));
    ASSERT_EQ(CapturedErrors().size(), 1u);
    EXPECT_TRUE(Engine::SetDisplayMode({800, 600, 16, 60, 0}));
}

} // namespace

/*
 * Opens one small dialog through a test driver and checks how its status bars, user areas and
 * views respond to percentages, mouse input and image sizes. Each test gets a fresh driver and
 * dialog from the fixture, changes a control, runs frames through the driver, and then reads the
 * control, the number of handler calls or the items the recording painter drew. Handler calls and
 * drawing are looked at only after a frame has run, so the order of input, frame and check
 * matters.
 */
#include "ui/widgets/status_bar.h"
#include "ui/widgets/user_view.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A handler is a plain function pointer with no object behind it, so the count lives outside the
// fixture. SetUp clears it, or one test's calls would leak into the next.
int fired = 0;
void Count(UifControl*) {
    ++fired;
}

class PlainWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fired = 0;
        ui.painter.images["dlg"] = {400, 300};
        ui.painter.images["mask"] = {100, 100};
        ui.painter.images["bar"] = {150, 10};
        ui.painter.images["fill"] = {150, 10};
        ui.registry.Register("UIF_Plain", "Count", &Count);
        // The number after the kind is the one the tests pass to GetControl; the next four are
        // left, top, right and bottom. The first bar runs from 10 to 160, so it is 150 wide and
        // each percent is worth 1.5. Moving an edge here changes the lengths expected below.
        dialog =
            ui.OpenLayout("UIF_Plain", {
                                           LineSpec("Dialog", 0, 0, 0, 400, 300).Image("dlg"),
                                           LineSpec("StatusBar", 1, 10, 10, 160, 20).Image("bar"),
                                           LineSpec("StatusBarP", 2, 10, 30, 123, 40).Image("bar"),
                                           LineSpec("StatusBar", 3, 380, 10, 390, 110).Image("bar"),
                                           LineSpec("User", 4, 10, 150, 110, 250, "Count").Image("mask"),
                                           LineSpec("View", 5, 200, 150, 300, 250, "Count").Image("mask"),
                                           LineSpec("User", 6, 300, 10, 350, 60, "Count"),
                                       });
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // dialog without checking it.
        ASSERT_TRUE(dialog) << ui.problems.Last();
    }
    // The record's rectangle is in the same coordinates as hit tests and drawing, so the result
    // can go straight to ui.Move. Control 4, from 10, 150 to 110, 250, gives 60, 200.
    UiPoint Centre(int32_t n) {
        const UiRect r = dialog->GetControl(n)->GetLayoutRecord().Rect;
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }

    UiDriver ui;
    Dialog* dialog = nullptr;
};

TEST_F(PlainWidgetsTest, StatusBarsFillByPercent) {
    auto* bar = dialog->GetControlAs<StatusBar>(1);
    auto* percent = dialog->GetControlAs<StatusBar>(2);
    auto* tall = dialog->GetControlAs<StatusBar>(3);
    ASSERT_TRUE(bar && percent && tall);
    EXPECT_EQ(percent->GetCaption(), "0%");
    struct Case {
        StatusBar* bar;
        int32_t value;
        int32_t length;
    };
    // The rows run in order on bars that keep their value: 101 expects 150 only because the row
    // before it set 100. A value above the range leaves the fill alone, while one below it empties
    // the bar.
    const Case cases[] = {
        {bar, 33, 49},       // 33 x 1.5 = 49.5, truncated
        {bar, 100, 150},     //
        {bar, 101, 150},     // ignored
        {bar, -5, 0},        // an empty bar
        {percent, 100, 112}, // 113 / 100 in single precision falls short
        {tall, 50, 50},
    };
    for (const Case& c : cases) {
        c.bar->SetPercent(c.value);
        const UiRect fill = c.bar->FillRect();
        EXPECT_EQ(c.bar->IsVertical() ? fill.Height() : fill.Width(), c.length) << c.value;
    }
    EXPECT_EQ(percent->GetCaption(), "100%");
    ui.Frame();
    const RecordingPainter::Drawn* caption = ui.painter.Find("100%");
    ASSERT_TRUE(caption) << "a percentage bar shows its value";
    percent->SetPercent(0);
    ui.Frame();
    EXPECT_FALSE(ui.painter.Find("0%")) << "an empty horizontal bar shows no caption";
}

TEST_F(PlainWidgetsTest, StatusBarsFireEveryFrameAndTakeNoClicks) {
    ui.registry.Register("UIF_Plain", "Tick", &Count);
    dialog->GetControl(1)->Record().Handler = "Tick";
    ui.manager.GetHandlerMap().Entry("UIF_Plain", "Tick") = &Count;
    ui.Frame();
    ui.Frame();
    // The user areas and the view count into the same variable, so exactly two calls also shows
    // that none of them fired without a press.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(dialog->GetControl(1)->HitTest(Centre(1)), nullptr);
}

TEST_F(PlainWidgetsTest, UserAreasFireWhileHeldAndViewsOnRelease) {
    ui.manager.GetHandlerMap().Entry("UIF_Plain", "Count") = &Count;
    const UiPoint user = Centre(4);
    ui.Move(user.x, user.y);
    ui.Press();
    ui.Frame();
    ui.Frame();
    ui.Frame();
    // Only a lower bound is checked, so an extra call around the press does not fail the test.
    EXPECT_GE(fired, 3) << "a held user area fires every frame";
    ui.Release();
    ui.Frame();

    fired = 0;
    const UiPoint view = Centre(5);
    ui.Move(view.x, view.y);
    ui.Press();
    ui.Frame();
    ui.Frame();
    EXPECT_EQ(fired, 0);
    ui.Release();
    ui.Frame();
    EXPECT_EQ(fired, 1) << "a view fires once, on the release";

    // A user area without a mask is never hit, even while mouse-active.
    auto* bare = dialog->GetControlAs<User>(6);
    bare->SetMouseActive(true);
    EXPECT_EQ(bare->HitTest(Centre(6)), nullptr);
    auto* masked = dialog->GetControlAs<User>(4);
    masked->SetMouseActive(true);
    // The point lies far outside the 400 by 300 dialog, so the mouse-active state alone can
    // explain the hit.
    EXPECT_EQ(masked->HitTest({1000, 700}), masked) << "a mouse-active area keeps the mouse anywhere";
}

TEST_F(PlainWidgetsTest, ViewsFitTheirOverlayAndADisabledViewTakesTheClick) {
    auto* view = dialog->GetControlAs<View>(5);
    ASSERT_TRUE(view);
    const UiRect r = view->GetLayoutRecord().Rect;
    view->SetImage(true, {0, 0, 200, 100}, "mask", 3);
    // The 200 by 100 source is halved to fit the view's width of 100, which makes it 50 high. The
    // 50 left over is split evenly, giving 25 above and 25 below.
    EXPECT_EQ(view->OverlayRect(), (UiRect{r.left, r.top + 25, r.left + 100, r.top + 75}));
    ui.Frame();
    int masks = 0;
    for (const auto& d : ui.painter.drawn)
        masks += d.what == "mask";
    // Control 4 names the same image, so a count of two also means that the user area draws
    // nothing.
    EXPECT_EQ(masks, 2) << "background and overlay";

    view->Disable();
    EXPECT_EQ(view->HitTest(Centre(5)), nullptr);
    // The cursor goes well outside the dialog so that its position cannot make the next answer
    // true; the check rests on the hit test made just above.
    ui.manager.MutableSnapshot().cursor = {5000, 5000};
    EXPECT_TRUE(ui.manager.IsMouseOverDialog()) << "the disabled view took the click for the interface";
}

// A view set to tile lays copies of its image's frame over its rectangle
// from the top-left corner, the last row and column cut to fit; a frame as
// large as the view either way is drawn once, as is any frame untiled.
TEST_F(PlainWidgetsTest, ATilingViewLaysItsFrameOverItsRectangle) {
    struct Case {
        const char* name;
        bool tiling;
        int32_t width, height;
        int32_t pieces;
        UiRect last; // within the view
    };
    // In the first row a width of 100 takes columns of 40, 40 and 20, and a height of 100 takes
    // rows of 30, 30, 30 and 10. That makes 12 pieces, the last one starting at 80, 90.
    const Case cases[] = {
        {"smaller both ways", true, 40, 30, 12, {80, 90, 100, 100}},
        {"exactly as wide", true, 100, 30, 1, {0, 0, 100, 100}},
        {"taller than the view", true, 40, 120, 1, {0, 0, 100, 100}},
        {"tiling off", false, 40, 30, 1, {0, 0, 100, 100}},
    };
    auto* view = dialog->GetControlAs<View>(5);
    ASSERT_TRUE(view);
    const UiRect r = view->GetLayoutRecord().Rect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.painter.images["mask"] = {c.width, c.height};
        view->SetTileImage(c.tiling);
        ui.Frame();
        std::vector<UiRect> pieces;
        for (const auto& d : ui.painter.drawn)
            if (d.what == "mask")
                pieces.push_back(d.target);
        // Has to be fatal: front() and back() below are undefined on an empty vector. The pieces
        // are in drawing order, so front() is the top-left one and back() the bottom-right one.
        ASSERT_EQ(int32_t(pieces.size()), c.pieces);
        EXPECT_EQ(pieces.front().left, r.left);
        EXPECT_EQ(pieces.front().top, r.top);
        EXPECT_EQ(pieces.back(), (UiRect{r.left + c.last.left, r.top + c.last.top, r.left + c.last.right,
                                         r.top + c.last.bottom}));
    }
}

} // namespace

// The layouts that ship with the game load as the game loads them, and
// together they use every widget kind the loader makes.
#include "app/command_line.h"
#include "data/file_locations.h"
#include "engine/graphic_sets.h"
#include "ui/layout_files.h"
#include "ui/widgets/tab.h"

#include "../shipped_data.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

std::vector<std::string> ShippedLayouts() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("gamedata/uif")) {
        if (entry.path().extension() == ".uif")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ShippedLayouts, LoadAndCoverEveryWidgetKind) {
    const std::vector<std::string> names = ShippedLayouts();
    ASSERT_FALSE(names.empty());
    UiDriver ui;
    ASSERT_TRUE(VfsAddSource("file", std::filesystem::absolute("gamedata").string()));
    std::set<WidgetKind> kinds;
    for (const std::string& name : names) {
        LayoutPlan plan;
        ASSERT_TRUE(LoadLayoutPlan(name, plan)) << ui.problems.Last();
        EXPECT_TRUE(plan.endedBy.empty()) << name << ": cut short by " << plan.endedBy;
        for (const LayoutWidget& widget : plan.widgets) {
            kinds.insert(widget.kind);
            // Every image named is one of the default skin's.
            std::vector<std::string> images = {widget.record.Image, widget.record.ToolTipImage,
                                               widget.record.Image2};
            for (const UifLayoutRecord& slot : widget.rowSlots)
                images.push_back(slot.Image);
            for (const std::string& image : images) {
                if (!image.empty()) {
                    EXPECT_TRUE(std::filesystem::exists("gamedata/gfx_uif/" + image))
                        << name << ": " << image;
                }
            }
        }
        EXPECT_TRUE(ui.manager.LoadLayout(name)) << name << ": " << ui.problems.Last();
    }
    for (WidgetKind kind : {WidgetKind::Button, WidgetKind::ListBox, WidgetKind::ScrollBtn,
                            WidgetKind::ScrollBar, WidgetKind::ComboBox, WidgetKind::Tab, WidgetKind::View,
                            WidgetKind::User, WidgetKind::Spin, WidgetKind::Text, WidgetKind::StatusBar,
                            WidgetKind::Edit, WidgetKind::Menu, WidgetKind::TreeListBox})
        EXPECT_TRUE(kinds.count(kind)) << WidgetKindName(kind);

    // The demo's tabs load their pages on the first frame.
    ui.manager.DestroyAllDialogs();
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_WidgetDemo"));
    ui.manager.OpenDialog("UIF_WidgetDemo");
    ui.Frame();
    Dialog* demo = ui.manager.FindDialog("UIF_WidgetDemo");
    ASSERT_TRUE(demo);
    int32_t pages = 0;
    for (int32_t i = 0; i < demo->GetControlCount(); ++i) {
        if (auto* tab = demo->GetControlAs<Tab>(i))
            pages += tab->GetChildren().empty() ? 0 : 1;
    }
    EXPECT_EQ(pages, 2);
}

// A window's frame picture is drawn at its own size: a frame of another
// size than its window spills over the screen or leaves the window bare.
TEST(ShippedLayouts, EachWindowsFrameIsTheWindowsSize) {
    UiDriver ui;
    ASSERT_TRUE(VfsAddSource("file", std::filesystem::absolute("gamedata").string()));
    for (const std::string& name : ShippedLayouts()) {
        LayoutPlan plan;
        ASSERT_TRUE(LoadLayoutPlan(name, plan)) << ui.problems.Last();
        ASSERT_FALSE(plan.widgets.empty()) << name;
        const UifLayoutRecord& frame = plan.widgets.front().record;
        if (frame.Image.empty())
            continue;
        std::ifstream tga("gamedata/gfx_uif/" + frame.Image, std::ios::binary);
        uint8_t header[18] = {};
        ASSERT_TRUE(tga.read(reinterpret_cast<char*>(header), sizeof header)) << name << ": " << frame.Image;
        const int32_t width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
        EXPECT_EQ(width, frame.Rect.Width()) << name << ": " << frame.Image;
        EXPECT_EQ(height, frame.Rect.Height()) << name << ": " << frame.Image;
    }
}

// Every window, the control bar included, fits the smallest screen the game
// opens, and so do all of its widgets: none is cut off at the screen's edge
// and out of the player's reach. (A tab's page stands in the coordinates of
// the window that holds it.)
TEST(ShippedLayouts, EachWindowFitsTheSmallestScreen) {
    UiDriver ui;
    ASSERT_TRUE(VfsAddSource("file", std::filesystem::absolute("gamedata").string()));
    std::map<std::string, LayoutPlan> plans;
    std::set<std::string> pages;
    for (const std::string& name : ShippedLayouts()) {
        LayoutPlan& plan = plans[name];
        ASSERT_TRUE(LoadLayoutPlan(name, plan)) << ui.problems.Last();
        ASSERT_FALSE(plan.widgets.empty()) << name;
        for (const LayoutWidget& widget : plan.widgets)
            if (widget.kind == WidgetKind::Tab && !widget.record.OpenLayout.empty())
                pages.insert(widget.record.OpenLayout);
    }
    EXPECT_TRUE(plans.count("ControlBar"));
    for (const auto& [name, plan] : plans) {
        const UiRect frame = plan.widgets.front().record.Rect;
        EXPECT_LE(frame.Width(), kSmallestModeWidth) << name;
        EXPECT_LE(frame.Height(), kSmallestModeHeight) << name;
        if (pages.count(name))
            continue;
        for (const LayoutWidget& widget : plan.widgets) {
            const UiRect& r = widget.record.Rect;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= frame.Width() && r.bottom <= frame.Height())
                << name << ": widget " << widget.record.Id << " at line " << widget.lineNumber;
        }
    }
}

// The interface's images are looked for in the folder that the database
// names for the interface kind: the shipped database must name the folder
// that holds them.
TEST(ShippedLayouts, TheInterfaceKindNamesTheFolderOfTheImages) {
    ASSERT_TRUE(LoadShippedDatabase());
    const char* folder = TexturesTable::GetVirtualDirNameOf(GraphicSets::kInterfaceKind);
    ASSERT_TRUE(folder);
    EXPECT_STREQ(folder, "gfx_uif");
    for (const char* image : {"ui_dialog.tga", "ui_button.tga", "ui_toggle.tga", "ui_controlbar.tga"})
        EXPECT_TRUE(std::filesystem::exists(std::string("gamedata/") + folder + "/" + image)) << image;
}

} // namespace

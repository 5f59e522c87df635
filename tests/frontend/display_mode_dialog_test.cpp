/*
 * Checks which display modes the dialog offers and how it labels them: the start file's modes are
 * taken if there are any, otherwise the device's, and either list is cut to the allowed widths.
 */
#include "frontend/display_mode_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(const std::vector<OfferedDisplayModeRow>& rows) {
    std::vector<std::string> out;
    for (const OfferedDisplayModeRow& row : rows)
        out.push_back(row.label);
    return out;
}

TEST(DisplayModeRowsTest, OffersOnlyTheWidthsFrom1024To1280InSourceOrder) {
    // 1023 falls just below the range and 1280 is its last width. A refresh rate of 0 is left out
    // of the label: 1024x768x16, but 1280x1024x32x75.
    const std::vector<DisplayMode> device = {
        {800, 600, 32, 0, 0},   {1280, 1024, 32, 75, 0}, {1024, 768, 16, 0, 0},
        {1600, 1200, 32, 0, 0}, {1023, 768, 32, 0, 0},   {1152, 864, 32, 60, 0},
    };
    const std::vector<OfferedDisplayModeRow> rows = DisplayModeRows({}, device);
    EXPECT_EQ(Labels(rows), (std::vector<std::string>{"1280x1024x32x75", "1024x768x16", "1152x864x32x60"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mode, device[1]);
}

TEST(DisplayModeRowsTest, TheStartFilesModesReplaceTheDevicesWhenItListsAny) {
    const std::vector<DisplayMode> device = {{1024, 768, 32, 60, 0}};
    // The start file's modes pass the same width check, so 640x480 is dropped.
    const std::vector<DisplayMode> ini = {{1280, 960, 16, 0, 0}, {640, 480, 16, 0, 0}};
    EXPECT_EQ(Labels(DisplayModeRows(ini, device)), (std::vector<std::string>{"1280x960x16"}));
    EXPECT_TRUE(DisplayModeRows({}, {}).empty());
}

} // namespace

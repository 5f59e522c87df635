/*
 * Runs the bitmap use report over scratch folders of layout files and images. The report counts
 * how often each layout names an image, adds the totals under "All", writes them to a text file
 * and puts a prefix on the names of images that nothing uses. The first test follows the counts,
 * the renames and the text; the second shows that one layout not read to its end stops the
 * renaming for the whole folder, though the report is still written.
 */
#include "ui/bitmap_report.h"

#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool Exists(const ScratchInstall& folder, const std::string& name) {
    return std::filesystem::exists(folder.Path() + "/" + name);
}

// Names count without regard to case, so "Frame.TGA" and "frame.tga" make 2 in A, and with the one
// in B 3 in "All". The image after END is not counted and is therefore renamed like any unused
// one.
TEST(BitmapReport, CountsEveryLineUpToEndAndRenamesUnusedImages) {
    ScratchInstall folder;
    folder.Write("A.uif", LayoutLine(LineSpec("Dialog", 0, 0, 0, 10, 10).Image("Frame.TGA")) +
                              LayoutLine(LineSpec("Button", 1).Image("frame.tga").Caption("12")) + "END\n" +
                              LayoutLine(LineSpec("Button", 2).Image("after_end.tga")));
    folder.Write("B.uif", LayoutLine(LineSpec("Dialog").Image("frame.tga")) + "END\n");
    // Lines the game would not make widgets from still name their images,
    // and so does a layout whose first line is not its frame.
    folder.Write("Odd.uif", LayoutLine(LineSpec("Gauge").Image("gauge.tga")) +
                                LayoutLine(LineSpec("Text").Image("after_gauge.tga")) + "END\n");
    for (const char* image :
         {"frame.tga", "unused.tga", "textcolor_03.tga", "GAUGE.tga", "after_gauge.tga", "after_end.tga"})
        folder.Write(image, "x");

    BitmapReport report;
    std::string error;
    ASSERT_TRUE(WriteBitmapUseReport(folder.Path(), report, error)) << error;
    EXPECT_EQ(report.counts["A"]["frame.tga"], 2);
    EXPECT_EQ(report.counts["B"]["frame.tga"], 1);
    EXPECT_EQ(report.counts["All"]["frame.tga"], 3);
    EXPECT_EQ(report.counts["Odd"]["gauge.tga"], 1);
    EXPECT_EQ(report.counts["Odd"]["after_gauge.tga"], 1);
    // Asks with count, since indexing the map would itself add the missing name with a zero.
    EXPECT_EQ(report.counts["All"].count("after_end.tga"), 0u);
    EXPECT_EQ(report.counts["All"]["textcolor_03.tga"], 1) << "named by the code";
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_FALSE(report.renamingWithheld);
    EXPECT_EQ(report.renamed, (std::vector<std::string>{std::string(kUnusedBitmapPrefix) + "after_end.tga",
                                                        std::string(kUnusedBitmapPrefix) + "unused.tga"}));
    EXPECT_TRUE(Exists(folder, "GAUGE.tga")) << "names compare in lower case";
    EXPECT_EQ(CodeBitmapNames().size(), 53u);

    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(folder.Path() + "/Used_bitmaps.txt", text));
    const std::string rule(79, '-');
    // Two rules of 79 dashes with their line ends make 2 * 80 characters, and "A" with its own
    // makes 2 more.
    EXPECT_EQ(text.substr(0, 2 * 80 + 2), rule + "\nA\n" + rule + "\n");
    // The sections are in name order, which puts "All" straight after "A" and before "B".
    EXPECT_NE(text.find("frame.tga - 2\n\n" + rule + "\nAll\n"), std::string::npos);

    // A second run finds the renamed file unused again.
    BitmapReport again;
    // The prefixed names are used by no layout either, so a repeated run adds a second prefix to
    // both files.
    ASSERT_TRUE(WriteBitmapUseReport(folder.Path(), again, error));
    EXPECT_EQ(again.renamed.size(), 2u);
    EXPECT_TRUE(Exists(folder, std::string(kUnusedBitmapPrefix) + kUnusedBitmapPrefix + "unused.tga"));
    // A folder that does not exist makes the call fail, unlike a damaged layout, which is only
    // listed as skipped.
    EXPECT_FALSE(WriteBitmapUseReport(folder.Path() + "/missing", again, error));
}

TEST(BitmapReport, ALayoutNotReadWholeWithholdsEveryRename) {
    // The images named after the fault are unknown: nothing is renamed, the
    // lines before it are counted and the report says why.
    const std::string dialog = LayoutLine(LineSpec("Dialog").Image("seen.tga"));
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no END", dialog + LayoutLine(LineSpec("Button").Image("maybe.tga")), "line 2: no \"END\""},
        {"damaged line", dialog + "Button 1 2\n" + LayoutLine(LineSpec("Text").Image("maybe.tga")) + "END\n",
         "line 2: has 2 numbers"},
        {"blank line", dialog + "\n" + LayoutLine(LineSpec("Text").Image("maybe.tga")) + "END\n",
         "line 2: empty line"},
    };
    for (const Case& c : cases) {
        ScratchInstall folder;
        // A whole layout beside the broken one: reading it well must not be enough to let the
        // renaming go ahead.
        folder.Write("Good.uif", LayoutLine(LineSpec("Dialog").Image("good.tga")) + "END\n");
        folder.Write("Broken.uif", c.text);
        for (const char* image : {"good.tga", "seen.tga", "maybe.tga", "unused.tga"})
            folder.Write(image, "x");
        BitmapReport report;
        std::string error;
        ASSERT_TRUE(WriteBitmapUseReport(folder.Path(), report, error)) << c.name << ": " << error;
        EXPECT_TRUE(report.renamingWithheld) << c.name;
        EXPECT_TRUE(report.renamed.empty()) << c.name;
        // "unused.tga" is named by no layout here and would otherwise be renamed; it stays because
        // a line that was not read might have named it.
        for (const char* image : {"maybe.tga", "unused.tga"})
            EXPECT_TRUE(Exists(folder, image)) << c.name << ": " << image;
        EXPECT_EQ(report.counts["Broken"]["seen.tga"], 1) << c.name;
        // Checked before the first entry is read below; only the broken layout may be listed.
        ASSERT_EQ(report.skipped.size(), 1u) << c.name;
        EXPECT_NE(report.skipped[0].find(std::string("Broken.uif: ") + c.reason), std::string::npos)
            << c.name << ": " << report.skipped[0];
        std::string text;
        ASSERT_TRUE(plat::ReadWholeFile(folder.Path() + "/Used_bitmaps.txt", text));
        EXPECT_NE(text.find("no image renamed"), std::string::npos) << c.name;
    }
}

} // namespace

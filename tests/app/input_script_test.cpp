/*
 * Checks how script text becomes a list of typed input lines, and how the view turns the same
 * language into events stamped with frames. The first test compares each parsed field with a
 * table, the second feeds in lines that must be refused, and the third sends key names to SDL
 * codes and back. The last covers the view's parser, which takes a smaller set of lines. Both
 * parsers return false on failure and name the offending line in the error text.
 */
#include "app/input_script.h"
#include "app/view_script.h"
#include "platform/video/window.h"

#include <gtest/gtest.h>

namespace {

using Kind = InputLine::Kind;

// The script mixes in a comment, a blank line and a carriage return before one newline, none of
// which may become an input line or spoil one. Words after the numbers may come in any order, as
// in "ctrl right shift".
TEST(InputScript, ReadsEveryKindOfLine) {
    const char* script = "# a comment\n"
                         "wait 5\n"
                         "mouse 10 20\r\n"
                         "\n"
                         "down left\n"
                         "up right\n"
                         "click 1 2\n"
                         "click 3 4 right\n"
                         "wheel -2\n"
                         "key f12\n"
                         "key q\n"
                         "text \"Hello \\\"you\\\"\"\n"
                         "press FE_Main::EndlessGame\n"
                         "press ControlBar 3\n"
                         "tile 7 9\n"
                         "screenshot a.png\n"
                         "dump b.json\n"
                         "quit\n"
                         "click 5 6 shift\n"
                         "tile 7 9 left shift\n"
                         "click 5 6 ctrl right shift\n"
                         "key a ctrl\n"
                         "mouse 1 1 shift\n"
                         "key v alt ctrl\n"
                         "hold tab\n"
                         "release tab\n";
    std::vector<InputLine> lines;
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, lines, error)) << error;
    // The meaning of a, b and c depends on the kind: a click holds x, y and the button (1 left, 3
    // right), while down and up hold the button in a. The held field defaults to 0, so rows
    // without modifiers leave it out.
    struct Expected {
        Kind kind;
        int32_t a, b, c;
        std::string text;
        bool byNumber;
        int32_t line;
        uint16_t held = 0;
    };
    const Expected expected[] = {
        {Kind::Wait, 5, 0, 0, "", false, 2},
        {Kind::Mouse, 10, 20, 0, "", false, 3},
        {Kind::Down, 1, 0, 0, "", false, 5},
        {Kind::Up, 3, 0, 0, "", false, 6},
        {Kind::Click, 1, 2, 1, "", false, 7},
        {Kind::Click, 3, 4, 3, "", false, 8},
        {Kind::Wheel, -2, 0, 0, "", false, 9},
        {Kind::Key, plat::vk::kF1 + 11, 0, 0, "", false, 10},
        {Kind::Key, 'Q', 0, 0, "", false, 11},
        {Kind::Text, 0, 0, 0, "Hello \"you\"", false, 12},
        {Kind::Press, 0, 0, 0, "FE_Main::EndlessGame", false, 13},
        {Kind::Press, 3, 0, 0, "ControlBar", true, 14},
        {Kind::Tile, 7, 9, 0, "", false, 15},
        {Kind::Screenshot, 0, 0, 0, "a.png", false, 16},
        {Kind::Dump, 0, 0, 0, "b.json", false, 17},
        {Kind::Quit, 0, 0, 0, "", false, 18},
        {Kind::Click, 5, 6, 1, "", false, 19, plat::kShift},
        {Kind::Tile, 7, 9, 1, "", false, 20, plat::kShift},
        {Kind::Click, 5, 6, 3, "", false, 21, plat::kShift | plat::kCtrl},
        {Kind::Key, 'A', 0, 0, "", false, 22, plat::kCtrl},
        {Kind::Mouse, 1, 1, 0, "", false, 23, plat::kShift},
        {Kind::Key, 'V', 0, 0, "", false, 24, plat::kCtrl | plat::kAlt},
        {Kind::Hold, plat::vk::kTab, 0, 0, "", false, 25},
        {Kind::Release, plat::vk::kTab, 0, 0, "", false, 26},
    };
    // Stops here on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].kind, expected[i].kind);
        EXPECT_EQ(lines[i].a, expected[i].a);
        EXPECT_EQ(lines[i].b, expected[i].b);
        EXPECT_EQ(lines[i].c, expected[i].c);
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].byNumber, expected[i].byNumber);
        EXPECT_EQ(lines[i].line, expected[i].line);
        EXPECT_EQ(lines[i].held, expected[i].held);
    }
}

TEST(InputScript, RefusesBadLinesNamingThem) {
    // Several entries sit next to an accepted form: "key f12" passes but "key f13" and "key F1" do
    // not, and "wheel -2" passes but 0 and 1000 do not. A repeated modifier, two buttons, or a
    // modifier on release is refused too.
    const char* bad[] = {
        "wait",
        "wait -1",
        "wait x",
        "mouse 1",
        "mouse 1 2 3",
        "mouse -1 5",
        "down middle",
        "click 1 2 up",
        "wheel 0",
        "wheel 1000",
        "key enterr",
        "key f13",
        "key F1",
        "text",
        "text \"open",
        "text a b",
        "press",
        "press Handler",
        "press ::x",
        "press Layout x",
        "tile 1",
        "screenshot",
        "dump",
        "quit now",
        "jump 3",
        "press \"\" 2",
        "click 1 2 shift shift",
        "click 1 2 left right",
        "tile 1 2 meta",
        "key v alt alt",
        "key a left",
        "down left left",
        "hold",
        "hold tabb",
        "release tab shift",
    };
    for (const char* line : bad) {
        std::vector<InputLine> lines;
        std::string error;
        const std::string script = std::string("wait 1\n") + line + "\n";
        EXPECT_FALSE(ParseInputScript(script, lines, error)) << line;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
    std::vector<InputLine> lines;
    std::string error;
    // Newlines alone would be blank lines, so only the length, one byte past the limit, can cause
    // the refusal.
    EXPECT_FALSE(ParseInputScript(std::string(kMaxInputScriptSize + 1, '\n'), lines, error));
}

TEST(InputScript, KeyNamesReachTheWindowsKeyTable) {
    // Every key a script names has an SDL key, so that it can be pushed.
    for (const char* name : {"escape", "enter", "space", "tab", "shift", "ctrl", "up", "down", "left",
                             "right", "delete", "backspace", "f1", "f12", "a", "z", "0", "9"}) {
        // Zero means an unknown name. Going to the SDL key and back must return the same code,
        // which fails if either direction lacks the key or two keys share one.
        const int32_t key = ScriptKeyCode(name);
        ASSERT_NE(key, 0) << name;
        EXPECT_EQ(plat::VirtualKeyOf(plat::SdlKeyOf(key)), key) << name;
    }
}

// The view's script is an input script: its waits stamp the events after
// them with their frame, and a line the view cannot play is refused by its
// number.
TEST(InputScript, TheViewPlaysWaitsKeysMouseWheelAndQuit) {
    std::vector<ViewInput> events;
    std::string error;
    ASSERT_TRUE(ParseViewScript("wait 2\nkey right\nwait 3\nmouse 0 384\n# back\nwait 11\nmouse 512 384\n"
                                "wheel 1\nquit\n",
                                events, error))
        << error;
    // Waits add up and leave no event of their own: 2, then 2 + 3 = 5, then 5 + 11 = 16. The wheel
    // and quit follow without a wait and share frame 16 with the mouse move before them.
    const ViewInput expected[] = {{2, Kind::Key, plat::vk::kRight, 0},
                                  {5, Kind::Mouse, 0, 384},
                                  {16, Kind::Mouse, 512, 384},
                                  {16, Kind::Wheel, 1, 0},
                                  {16, Kind::Quit, 0, 0}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].a, expected[i].a) << i;
        EXPECT_EQ(events[i].b, expected[i].b) << i;
    }

    // Click and dump are valid input-script lines that the view refuses, while a line starting
    // with a number is unknown to the parser itself.
    const struct {
        const char* script;
        const char* error;
    } kBad[] = {
        {"wait 1\nclick 5 5\n", "line 2: the view takes"},
        {"dump a.json\n", "line 1: the view takes"},
        {"1 jump\n", "line 1: unknown line"},
        {"2 key right\n", "line 1: unknown line"}, // the frame-stamped lines of old
    };
    for (const auto& bad : kBad) {
        // Clears the last case's message so that it cannot satisfy the search below.
        error.clear();
        EXPECT_FALSE(ParseViewScript(bad.script, events, error)) << bad.script;
        EXPECT_NE(error.find(bad.error), std::string::npos) << bad.script << ": " << error;
        // The list still held the five events parsed above when the first bad script ran, so a
        // failed parse must empty it.
        EXPECT_TRUE(events.empty()) << bad.script;
    }
}

} // namespace
